// The boot routine's steps, apart from rendering so tests can run them: the platform class, the
// context-menu filter, the window's route read from its address.
const KEEP_NATIVE_MENU = "input, textarea, select, option, .ProseMirror, .tiptap-content";

export function isMacPlatform(nav: Pick<Navigator, "platform" | "userAgent">): boolean {
  const platform = typeof nav.platform === "string" ? nav.platform.toLowerCase() : "";
  const agent = typeof nav.userAgent === "string" ? nav.userAgent : "";
  return platform.includes("mac") || agent.includes("Mac");
}

export function applyPlatformClass(doc: Document, nav: Pick<Navigator, "platform" | "userAgent">): void {
  doc.documentElement.classList.toggle("macos", isMacPlatform(nav));
}

/** The browser's own context menu appears only over text fields and the editor. */
export function installContextMenuFilter(doc: Document): void {
  doc.addEventListener(
    "contextmenu",
    (event) => {
      const target = event.target;
      if (target instanceof Element && target.closest(KEEP_NATIVE_MENU)) return;
      event.preventDefault();
    },
    { capture: true },
  );
}

export type BootRoute = { kind: "workspace" } | { kind: "editor"; pageId: string };

export function routeFromSearch(search: string): BootRoute {
  const params = new URLSearchParams(search);
  const pageId = params.get("pageId");
  if (params.get("mode") === "editor" && pageId) return { kind: "editor", pageId };
  return { kind: "workspace" };
}

export function findRoot(doc: Document): HTMLElement {
  const root = doc.getElementById("root");
  if (!root) throw new Error("Root element not found");
  return root;
}
