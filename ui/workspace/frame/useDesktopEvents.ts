import { useEffect } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { listen } from "../../shell/events";
import { onDragDropEvent } from "../../shell/window";
import { answerFileDrop } from "./imageDrop";

export const FORMAT_MENU_EVENTS = [
  "bold",
  "italic",
  "underline",
  "highlight",
  "clear",
  "paragraph",
  "h1",
  "h2",
  "h3",
  "bullet-list",
  "numbered-list",
  "checklist",
  "quote",
  "separator",
] as const;

export interface DesktopEventHandlers {
  onFormatMenuCommand: (command: string) => void;
  onInsertImage: () => void;
  /** Answers (or resolves to) true when figures were inserted. */
  onInsertDroppedImagePaths: (paths: string[], point?: { x: number; y: number }) => unknown;
  onMenuNewPage: () => void;
  onMenuNewFolder: () => void;
  onMenuSave: () => void;
  onMenuImportMarkdown: () => void;
  onMenuExportPageMarkdown: () => void;
  onMenuExportPagePdf: () => void;
  onMenuExportMarkdown: () => void;
  onMenuCheckUpdates: () => void;
  onMenuSettings: () => void;
  onMenuZoomIn: () => void;
  onMenuZoomOut: () => void;
  onMenuZoomReset: () => void;
  onMenuUndo: () => void;
  onMenuRedo: () => void;
  onMenuSpellcheckToggle: () => void;
  onMenuFontFamily: (family: unknown) => void;
  onMenuFontSizeChange: (delta: unknown) => void;
  onMenuFontSizeReset: () => void;
  onMenuPageWidth: (width: unknown) => void;
  onMenuTheme: (theme: unknown) => void;
  onMenuBubbleMenuToggle: () => void;
}

export interface DesktopEventsInput extends DesktopEventHandlers {
  isMenuBlocked: boolean;
  isMenuCheckUpdatesBlocked: boolean;
}

type Route = [event: string, handle: (payload: unknown) => unknown];

/** Which handler each native event reaches, with the blocking flags applied at delivery. */
export function desktopEventRoutes(input: DesktopEventsInput): Route[] {
  const blocked = input.isMenuBlocked;
  const unlessBlocked =
    (handle: () => unknown) =>
    (): unknown =>
      blocked ? undefined : handle();
  const routes: Route[] = FORMAT_MENU_EVENTS.map((name) => [
    `menu-format-${name}`,
    unlessBlocked(() => input.onFormatMenuCommand(`format.${name}`)),
  ]);
  routes.push(
    ["menu-new-page", unlessBlocked(input.onMenuNewPage)],
    ["menu-new-folder", unlessBlocked(input.onMenuNewFolder)],
    ["menu-save", unlessBlocked(input.onMenuSave)],
    ["menu-import-markdown", unlessBlocked(input.onMenuImportMarkdown)],
    ["menu-export-page-markdown", unlessBlocked(input.onMenuExportPageMarkdown)],
    ["menu-export-page-pdf", unlessBlocked(input.onMenuExportPagePdf)],
    ["menu-export-markdown", unlessBlocked(input.onMenuExportMarkdown)],
    ["menu-check-updates", () => (input.isMenuCheckUpdatesBlocked ? undefined : input.onMenuCheckUpdates())],
    ["menu-settings", unlessBlocked(input.onMenuSettings)],
    ["menu-zoom-in", () => input.onMenuZoomIn()],
    ["menu-zoom-out", () => input.onMenuZoomOut()],
    ["menu-zoom-reset", () => input.onMenuZoomReset()],
    ["menu-undo", unlessBlocked(input.onMenuUndo)],
    ["menu-redo", unlessBlocked(input.onMenuRedo)],
    ["menu-spellcheck-toggle", () => input.onMenuSpellcheckToggle()],
    ["menu-font-family", (payload) => input.onMenuFontFamily(payload)],
    ["menu-font-size-change", (payload) => input.onMenuFontSizeChange(payload)],
    ["menu-font-size-reset", () => input.onMenuFontSizeReset()],
    ["menu-page-width", (payload) => input.onMenuPageWidth(payload)],
    ["menu-theme", (payload) => input.onMenuTheme(payload)],
    ["menu-bubble-menu-toggle", () => input.onMenuBubbleMenuToggle()],
    ...imageEventRelays(),
  );
  return routes;
}

/** The native image events, relayed to the page's figures and imports; every window with an editor takes them. */
export function imageEventRelays(): Route[] {
  return [
    ["velmor:preview-generated", (payload) => relay("velmor:preview-ready", payload)],
    ["velmor:preview-failed", (payload) => relay("velmor:preview-failed", payload)],
    ["velmor:clipboard-import-complete", (payload) => relay("velmor:clipboard-import-complete", payload)],
    ["velmor:clipboard-import-failed", (payload) => relay("velmor:clipboard-import-failed", payload ?? null)],
  ];
}

function relay(name: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

// A handler's exception or rejection stays in the event layer.
function swallow(handle: (payload: unknown) => unknown, payload: unknown): void {
  try {
    const result = handle(payload);
    if (result instanceof Promise) result.catch(() => undefined);
  } catch {
    // ignored
  }
}

/**
 * Subscribes every subscription at once. Released all together at teardown; one that arrives
 * after teardown is released on arrival; a failed one is left out.
 */
export function subscribeAll(requests: Array<() => Promise<() => void>>): () => void {
  let tornDown = false;
  const held: Array<() => void> = [];
  const release = (fn: () => void) => {
    try {
      fn();
    } catch {
      // ignored
    }
  };
  for (const request of requests) {
    let pending: Promise<() => void>;
    try {
      pending = request();
    } catch {
      continue;
    }
    pending.then(
      (fn) => (tornDown ? release(fn) : held.push(fn)),
      () => undefined,
    );
  }
  return () => {
    tornDown = true;
    held.splice(0).forEach(release);
  };
}

/** Every input of the menu subscription: a change to any one of them renews it. */
const DESKTOP_EVENT_INPUT_KEYS = [
  "isMenuBlocked",
  "isMenuCheckUpdatesBlocked",
  "onFormatMenuCommand",
  "onInsertImage",
  "onInsertDroppedImagePaths",
  "onMenuNewPage",
  "onMenuNewFolder",
  "onMenuSave",
  "onMenuImportMarkdown",
  "onMenuExportPageMarkdown",
  "onMenuExportPagePdf",
  "onMenuExportMarkdown",
  "onMenuCheckUpdates",
  "onMenuSettings",
  "onMenuZoomIn",
  "onMenuZoomOut",
  "onMenuZoomReset",
  "onMenuUndo",
  "onMenuRedo",
  "onMenuSpellcheckToggle",
  "onMenuFontFamily",
  "onMenuFontSizeChange",
  "onMenuFontSizeReset",
  "onMenuPageWidth",
  "onMenuTheme",
  "onMenuBubbleMenuToggle",
] as const satisfies ReadonlyArray<keyof DesktopEventsInput>;
// Fails to compile when an input is added to DesktopEventsInput but not to the list above.
const everyInputListed: Exclude<keyof DesktopEventsInput, (typeof DESKTOP_EVENT_INPUT_KEYS)[number]> extends never
  ? true
  : never = true;
void everyInputListed;

/** The native menu's events, preview and clipboard relays and image drops, inside the host. */
export function useDesktopEvents(input: DesktopEventsInput): void {
  const { onInsertImage, onInsertDroppedImagePaths } = input;

  // Renewed whenever a flag or a handler changes: a blocked event is dropped at delivery.
  useEffect(() => {
    if (!hasNativeBridge()) return;
    // A copy: the routes read their handlers at delivery, from this render's inputs.
    const routes = desktopEventRoutes({ ...input });
    return subscribeAll(routes.map(([event, handle]) => () => listen(event, (e) => swallow(handle, e.payload))));
    // Keyed on the listed inputs, not on `input`, which is a new object each render.
  }, DESKTOP_EVENT_INPUT_KEYS.map((key) => input[key]));

  useEffect(() => {
    if (!hasNativeBridge()) return;
    return subscribeAll([
      () =>
        onDragDropEvent((event) => {
          if (event.payload.type !== "drop") return;
          const { paths, position } = event.payload;
          void answerFileDrop(paths, (images) => onInsertDroppedImagePaths(images, position));
        }),
    ]);
  }, [onInsertDroppedImagePaths]);

  useEffect(() => {
    if (!hasNativeBridge()) return;
    const onInsert = () => swallow(() => onInsertImage(), undefined);
    window.addEventListener("velmor:insert-image", onInsert);
    return () => window.removeEventListener("velmor:insert-image", onInsert);
  }, [onInsertImage]);
}
