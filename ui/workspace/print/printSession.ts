// Puts the print tree into the window, opens the print dialog and takes everything away again.
import { hasNativeBridge } from "../../shell/bridge";
import { printThisWebview } from "../../shell/print";
import { buildPrintCss, PRINT_CONTAINER_ID, PRINT_STYLE_ATTRIBUTE } from "./printStyle";
import { printContainerHtml, type PrintTree } from "./printTree";

/** Outside the desktop host: the fallback for a print dialog that never says it closed. */
export const PRINT_CLEANUP_FALLBACK_MS = 60_000;
/** Outside the desktop host: the window has its focus back once the dialog is gone. */
export const PRINT_FOCUS_CLEANUP_DELAY_MS = 250;
/** The longest print waits for its images to load: a missing file must not hold it up. */
export const PRINT_IMAGE_WAIT_MS = 10_000;

export interface PrintSettings {
  fontFamily?: string;
  fontSize?: number;
}

export interface PrintSession {
  /** Settles once the print is over: true when it printed; rejects when the dialog could not open. */
  done: Promise<boolean>;
  /** Runs once: when the print is over, or at once when called. */
  cleanup: () => void;
}

/**
 * Adds the print style and container, sets the window title to the file name and opens the
 * print dialog once the images have loaded, one animation frame later. Inside the desktop host
 * the host answers when the job is done, and the page stays laid out for paper until then;
 * in a plain browser `window.print()` gives no such answer, so its events and a timer end it.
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

  let ended = false;
  let fallback: number | undefined;
  let settle: (printed: boolean) => void = () => {};
  const onAfterPrint = () => win.setTimeout(cleanup, 0);
  const onFocus = () => win.setTimeout(cleanup, PRINT_FOCUS_CLEANUP_DELAY_MS);
  function cleanup() {
    if (ended) return;
    ended = true;
    if (fallback !== undefined) win.clearTimeout(fallback);
    win.removeEventListener("afterprint", onAfterPrint);
    win.removeEventListener("focus", onFocus, true);
    style.remove();
    container.remove();
    doc.title = previousTitle;
    settle(false);
  }

  const inHost = hasNativeBridge();
  doc.title = tree.fileName;
  doc.head.appendChild(style);
  doc.body.appendChild(container);
  if (!inHost) {
    win.addEventListener("afterprint", onAfterPrint);
    win.addEventListener("focus", onFocus, true);
    fallback = win.setTimeout(cleanup, PRINT_CLEANUP_FALLBACK_MS);
  }

  const done = new Promise<boolean>((resolve, reject) => {
    settle = resolve;
    // The page is laid out for paper when the dialog opens: an image still loading would print blank.
    void imagesSettled(container, win).then(() =>
      win.requestAnimationFrame(() => {
        if (ended) return;
        if (!inHost) {
          try {
            win.print();
          } catch (error) {
            cleanup();
            reject(error);
          }
          return;
        }
        printThisWebview().then(
          (printed) => {
            settle = () => {};
            cleanup();
            resolve(printed);
          },
          (error: unknown) => {
            settle = () => {};
            cleanup();
            reject(error);
          },
        );
      }),
    );
  });
  return { done, cleanup };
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
