import { allWindows, createWindow, setFocus } from "../../shell/window";
import { EDITOR_WINDOW_OPTIONS, editorWindowLabel, editorWindowUrl } from "./windowLabel";

/** Brings the page's editor window forward, or opens one. Failures are not reported. */
export async function openPageInNewWindow(pageId: string): Promise<void> {
  const label = editorWindowLabel(pageId);
  try {
    const open = await allWindows();
    if (open.some((w) => w.label === label)) {
      await setFocus({ label });
      return;
    }
  } catch {
    // The list is unavailable: try to open the window anyway.
  }
  void createWindow(label, editorWindowUrl(pageId), EDITOR_WINDOW_OPTIONS).catch(() => undefined);
}
