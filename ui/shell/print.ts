import { shellCall } from "./invoke";

/**
 * Prints this window's page as laid out for paper, through the system's print dialog.
 * Answers once the dialog is closed and the job is done: true when it printed.
 */
export async function printThisWebview(): Promise<boolean> {
  const answer = await shellCall<{ printed?: unknown }>("webview.print");
  return answer?.printed === true;
}
