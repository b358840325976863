// An editor window prints its own note, in its own window, as the main window prints a page.
import { message } from "../../shell/dialogs";
import { errorMessage } from "../pageRecords";
import { loadSettings } from "../settings/appSettings";
import { printStoredPage } from "./printPage";
import { SAVE_BEFORE_EXPORT_MESSAGE } from "./usePdfExport";

let printing = false;

export async function printEditorWindowNote(pageId: string, flush: () => Promise<boolean>): Promise<void> {
  if (printing) return;
  printing = true;
  try {
    if (!(await flush())) {
      await message(SAVE_BEFORE_EXPORT_MESSAGE, { title: "Velmor", kind: "warning" });
      return;
    }
    const { fontFamily, fontSize } = loadSettings();
    await printStoredPage(pageId, { fontFamily, fontSize });
  } catch (reason) {
    await message(`PDF export failed: ${errorMessage(reason)}`, { title: "Velmor", kind: "error" }).catch(() => undefined);
  } finally {
    printing = false;
  }
}
