/** The row menu's "Open in new window": the opener's chunk loads on first use. */
export function openInNewWindow(pageId: string): void {
  void import("./openPageInNewWindow").then(
    ({ openPageInNewWindow }) => openPageInNewWindow(pageId),
    () => undefined,
  );
}
