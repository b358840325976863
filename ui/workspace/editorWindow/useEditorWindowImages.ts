// The image flows of an editor window, as the main window has them: the native image events
// reach this window's figures and imports, the file dialog and dropped files insert here, and
// image errors are shown here.
import { useEffect, useRef, useState, type RefObject } from "react";
import type { PageEditorHandle } from "../../editor";
import { INSERT_IMAGE_EVENT } from "../../editor";
import { hasNativeBridge } from "../../shell/bridge";
import { listen } from "../../shell/events";
import { onDragDropEvent } from "../../shell/window";
import { IMAGE_ACTION_ERROR_EVENT } from "../controller/useSaveIndicator";
import { answerFileDrop } from "../frame/imageDrop";
import { imageEventRelays, subscribeAll } from "../frame/useDesktopEvents";
import { useEditorImageActions } from "../images/useEditorImageActions";

export const IMAGE_ERROR_VISIBLE_MS = 2800;

/** Answers the image error to show now, or null. */
export function useEditorWindowImages(editorRef: RefObject<PageEditorHandle | null>): string | null {
  const { handleInsertImage, handleInsertDroppedImagePaths } = useEditorImageActions(editorRef);
  const actions = useRef({ handleInsertImage, handleInsertDroppedImagePaths });
  actions.current = { handleInsertImage, handleInsertDroppedImagePaths };
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!hasNativeBridge()) return;
    const relays = imageEventRelays().map(([event, handle]) => () => listen(event, (e) => void handle(e.payload)));
    const drops = () =>
      onDragDropEvent((event) => {
        if (event.payload.type !== "drop") return;
        const { paths, position } = event.payload;
        void answerFileDrop(paths, (images) => actions.current.handleInsertDroppedImagePaths(images, position));
      });
    const release = subscribeAll([...relays, drops]);
    const onInsert = () => void actions.current.handleInsertImage().catch(() => undefined);
    window.addEventListener(INSERT_IMAGE_EVENT, onInsert);
    return () => {
      release();
      window.removeEventListener(INSERT_IMAGE_EVENT, onInsert);
    };
  }, []);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onError = (event: Event) => {
      const detail = (event as CustomEvent<{ message?: unknown } | null>).detail;
      setError(typeof detail?.message === "string" ? detail.message : "Image action failed.");
      clearTimeout(timer);
      timer = setTimeout(() => setError(null), IMAGE_ERROR_VISIBLE_MS);
    };
    window.addEventListener(IMAGE_ACTION_ERROR_EVENT, onError);
    return () => {
      window.removeEventListener(IMAGE_ACTION_ERROR_EVENT, onError);
      clearTimeout(timer);
    };
  }, []);

  return error;
}
