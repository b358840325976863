// The shortcut reference: key caps with symbols on macOS and words elsewhere.
export interface ShortcutRow {
  label: string;
  keys: string[];
}
export interface ShortcutGroup {
  title: string;
  rows: ShortcutRow[];
}

export function shortcutGroups(isMac: boolean): ShortcutGroup[] {
  const mod = isMac ? "⌘" : "Ctrl";
  const shift = isMac ? "⇧" : "Shift";
  // The global note is Control+Command+O on macOS and Control+Super+O here.
  const global = isMac ? ["⌃", "⌘", "O"] : ["Ctrl", "Super", "O"];
  return [
    {
      title: "Navigation",
      rows: [
        { label: "New note (global)", keys: global },
        { label: "New note", keys: [mod, "N"] },
        { label: "New folder", keys: [mod, shift, "N"] },
        { label: "Search", keys: [mod, "F"] },
        { label: "Slash commands", keys: ["/"] },
      ],
    },
    {
      title: "File",
      rows: [
        { label: "Save", keys: [mod, "S"] },
        { label: "Print / Save as PDF", keys: [mod, "P"] },
        { label: "Export all markdown", keys: [mod, shift, "E"] },
      ],
    },
    {
      title: "Formatting",
      rows: [
        { label: "Bold", keys: [mod, "B"] },
        { label: "Italic", keys: [mod, "I"] },
        { label: "Underline", keys: [mod, "U"] },
        { label: "Highlight", keys: [mod, shift, "H"] },
      ],
    },
  ];
}

export function shortcutFootnote(isMac: boolean): string {
  return isMac
    ? "Closing the window hides Velmor so the global shortcut stays active. Use ⌘Q to fully quit."
    : "Closing the window keeps Velmor running so the global shortcut stays active. Use Ctrl Q to fully quit.";
}
