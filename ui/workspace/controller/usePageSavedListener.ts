// Another window saved a page: reload it here when this window has nothing unsaved.
import { useEffect, useRef } from "react";
import { hasNativeBridge } from "../../shell/bridge";
import { listenUntilTeardown } from "../../shell/events";
import { invoke } from "../../shell/invoke";
import { currentWindowLabel } from "../../shell/window";
import type { PageSavedPayload, ReadPageResponse } from "./types";
import type { WorkspaceState } from "./workspaceState";

export function usePageSavedListener(ws: WorkspaceState, applyActivePageResponse: (answer: ReadPageResponse) => void): void {
  const applyRef = useRef(applyActivePageResponse);
  applyRef.current = applyActivePageResponse;
  const { currentPageRef, currentPageSourceRef, isDirtyRef } = ws;

  useEffect(() => {
    if (!hasNativeBridge()) return;
    let latestRead = 0;
    const isOpenAndClean = (pageId: string) =>
      currentPageRef.current?.id === pageId && currentPageSourceRef.current === "active" && !isDirtyRef.current;

    return listenUntilTeardown<PageSavedPayload>("page-saved", (event, isLive) => {
      const payload = event.payload;
      if (!payload || payload.sourceWindowLabel === currentWindowLabel()) return;
      if (!isOpenAndClean(payload.pageId)) return;
      const read = ++latestRead;
      invoke<ReadPageResponse>("read_page", { id: payload.pageId }).then(
        (answer) => {
          // Keystrokes typed while the read was under way win over the other window's version:
          // their own save meets the new tag as a conflict instead of being replaced here.
          if (!isLive() || read !== latestRead || !isOpenAndClean(payload.pageId)) return;
          applyRef.current(answer);
        },
        () => undefined,
      );
    });
  }, [currentPageRef, currentPageSourceRef, isDirtyRef]);
}
