// The native side words a few of its messages for the platform it was first written for; the
// interface shows them in this platform's words (the sync folder, not a cloud account).
const NATIVE_TEXTS: Readonly<Record<string, string>> = {
  "iCloud temporarily unavailable — notes saved locally.": "Sync folder temporarily unavailable — notes saved locally.",
  "iCloud is not signed in": "No sync folder is set up.",
  "Cannot disable iCloud sync: iCloud is not available. Your notes are stored in iCloud and need to be copied back to local storage first. Please sign into iCloud and try again.":
    "Cannot turn sync off: the sync folder is not available. Your notes are stored in the sync folder and need to be copied back to local storage first. Make the sync folder available again and try again.",
};

export function inPlatformWords(text: string): string;
export function inPlatformWords(text: string | null | undefined): string | null;
export function inPlatformWords(text: string | null | undefined): string | null {
  if (typeof text !== "string") return null;
  const known = NATIVE_TEXTS[text];
  if (known) return known;
  if (text.startsWith("iCloud container not found")) return "The sync folder has no usable Documents folder.";
  return text.replace(/\biCloud\b/g, "sync folder");
}
