// Puts the print tree into the window, opens the print dialog and takes everything away again.
import { buildPrintCss, PRINT_CONTAINER_ID, PRINT_STYLE_ATTRIBUTE } from "./printStyle";
import { printContainerHtml, type PrintTree } from "./printTree";

/** The fallback for a print dialog that never says it closed. */
export const PRINT_CLEANUP_FALLBACK_MS = 60_000;
/** The longest print waits for its images to load: a missing file must not hold it up. */
export const PRINT_IMAGE_WAIT_MS = 10_000;
/** The window has its focus back once the dialog is gone; printing may still be reading the page. */
export const PRINT_FOCUS_CLEANUP_DELAY_MS = 250;

export interface PrintSettings {
  fontFamily?: string;
  fontSize?: number;
}

export interface PrintSession {
  /** Runs once, whichever comes first: after printing, the focus back, the fallback, or a failure. */
  cleanup: () => void;
}

/**
 * Adds the print style and container, sets the window title to the file name and opens the
 * print dialog after one animation frame. The window's title is restored by the clean-up.
 */
export function startPrintSession(tree: PrintTree, settings: PrintSettings, win: Window = window): PrintSession {
  const doc = win.document;
  const previousTitle = doc.title;
  const style = doc.createElement("style");
  style.setAttribute(PRINT_STYLE_ATTRIBUTE, "");
  style.textContent = buildPrintCss(settings);
  const container = doc.createElement("div");
  container.id = PRINT_CONTAINER_ID;
  container.innerHTML = printContainerHtml(tree);

  let done = false;
  let fallback: number | undefined;
  const onAfterPrint = () => win.setTimeout(cleanup, 0);
  const onFocus = () => win.setTimeout(cleanup, PRINT_FOCUS_CLEANUP_DELAY_MS);
  function cleanup() {
    if (done) return;
    done = true;
    if (fallback !== undefined) win.clearTimeout(fallback);
    win.removeEventListener("afterprint", onAfterPrint);
    win.removeEventListener("focus", onFocus, true);
    style.remove();
    container.remove();
    doc.title = previousTitle;
  }

  doc.title = tree.fileName;
  doc.head.appendChild(style);
  doc.body.appendChild(container);
  win.addEventListener("afterprint", onAfterPrint);
  win.addEventListener("focus", onFocus, true);
  fallback = win.setTimeout(cleanup, PRINT_CLEANUP_FALLBACK_MS);
  // The page is laid out for paper when the dialog opens: an image still loading would print blank.
  void imagesSettled(container, win).then(() =>
    win.requestAnimationFrame(() => {
      if (done) return;
      try {
        win.print();
      } catch {
        cleanup();
      }
    }),
  );
  return { cleanup };
}

function imagesSettled(container: HTMLElement, win: Window): Promise<void> {
  const pending = Array.from(container.querySelectorAll("img")).filter((img) => !img.complete);
  if (pending.length === 0) return Promise.resolve();
  const each = pending.map(
    (img) =>
      new Promise<void>((resolve) => {
        img.addEventListener("load", () => resolve(), { once: true });
        img.addEventListener("error", () => resolve(), { once: true });
      }),
  );
  return Promise.race([Promise.all(each).then(() => undefined), new Promise<void>((r) => win.setTimeout(r, PRINT_IMAGE_WAIT_MS))]);
}
