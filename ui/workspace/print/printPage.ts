// One stored page to the print dialog, in whichever window asked.
import { invoke } from "../../shell/invoke";
import type { ReadPageResponse } from "../pageRecords";
import { startPrintSession, type PrintSettings } from "./printSession";
import { buildPrintTree } from "./printTree";

/** Reads the page as stored and prints it; settles once the print is over (true when it printed). */
export async function printStoredPage(pageId: string, settings: PrintSettings, win: Window = window): Promise<boolean> {
  const { page } = await invoke<ReadPageResponse>("read_page", { id: pageId });
  const tree = await buildPrintTree({ title: page.title, content: page.content });
  return startPrintSession(tree, settings, win).done;
}
