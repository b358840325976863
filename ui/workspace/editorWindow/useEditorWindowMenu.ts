import { useEffect, useRef, type RefObject } from "react";
import type { PageEditorHandle } from "../../editor";
import { dirname, loadMarkdownExportModule } from "../../editor/markdown";
import { hasNativeBridge } from "../../shell/bridge";
import { message, save } from "../../shell/dialogs";
import { invoke } from "../../shell/invoke";
import { setWebviewZoom } from "../../shell/window";
import { formatMenuCommand } from "../commands/formatMenuCommand";
import { FORMAT_MENU_EVENTS, subscribeAll } from "../frame/useDesktopEvents";
import { steppedZoom } from "../frame/useWebviewZoom";
import { singlePageExport, singlePageFileName, withMarkdownExtension } from "../importExport/exportPlan";
import { errorMessage, type ReadPageResponse } from "../pageRecords";
import { ZOOM_DEFAULT } from "../settings/constants";
import { listen } from "../../shell/events";
import { printEditorWindowNote } from "../print/printEditorWindowNote";

export interface EditorWindowMenuInput {
  pageId: string;
  editorRef: RefObject<PageEditorHandle | null>;
  /** Writes the pending change now; true when the page is then saved. */
  flush: () => Promise<boolean>;
  /** A manual save (File ▸ Save). */
  saveNow: () => Promise<unknown>;
}

/**
 * The menu bar of an editor window acts on its own page: the host sends the items that concern
 * a page (formatting, undo and redo, save, export of the note, zoom) to the window whose menu
 * was used. The workspace's commands go to the main window, the preferences to every window.
 */
export function useEditorWindowMenu(input: EditorWindowMenuInput): void {
  const latest = useRef(input);
  latest.current = input;

  useEffect(() => {
    if (!hasNativeBridge()) return;
    // As in the main window: the menu took the focus, so the selection is given back first.
    const run = (command: string) => () => void formatMenuCommand(() => latest.current.editorRef.current, command);
    let zoom = ZOOM_DEFAULT;
    const zoomTo = (next: number) => {
      if (next === zoom) return;
      zoom = next;
      void setWebviewZoom(zoom).catch(() => undefined);
    };
    const routes: Array<[string, () => void]> = [
      ...FORMAT_MENU_EVENTS.map((name): [string, () => void] => [`menu-format-${name}`, run(`format.${name}`)]),
      ["menu-undo", run("edit.undo")],
      ["menu-redo", run("edit.redo")],
      ["menu-save", () => void latest.current.saveNow()],
      ["menu-export-page-markdown", () => void exportNote(latest.current)],
      ["menu-export-page-pdf", () => void printEditorWindowNote(latest.current.pageId, latest.current.flush)],
      ["menu-zoom-in", () => zoomTo(steppedZoom(zoom, 1))],
      ["menu-zoom-out", () => zoomTo(steppedZoom(zoom, -1))],
      ["menu-zoom-reset", () => zoomTo(ZOOM_DEFAULT)],
    ];
    return subscribeAll(routes.map(([event, handle]) => () => listen(event, () => handle())));
  }, []);
}

/** This window's note as a Markdown file, as the main window's "Export Note as Markdown…" does it. */
async function exportNote({ pageId, flush }: EditorWindowMenuInput): Promise<void> {
  try {
    if (!(await flush())) {
      await message("Save changes before exporting.", { title: "Velmor", kind: "warning" });
      return;
    }
    const { page } = await invoke<ReadPageResponse>("read_page", { id: pageId });
    const module = await loadMarkdownExportModule();
    const chosen = await save({
      title: "Export as Markdown",
      defaultPath: singlePageFileName(page.title),
      filters: [{ name: "Markdown", extensions: ["md"] }],
    });
    if (!chosen) return;
    const filePath = withMarkdownExtension(chosen);
    const { text, assets } = singlePageExport(module, page.content);
    await invoke("export_single_file", { req: { filePath, content: text } });
    if (assets.length > 0) {
      await invoke("export_markdown_assets", { req: { targetDir: dirname(filePath), assets, overwriteMode: "overwrite" } });
    }
  } catch (reason) {
    await message(`Export failed: ${errorMessage(reason)}`, { title: "Velmor", kind: "error" }).catch(() => undefined);
  }
}
