import { useImperativeHandle, useMemo, useRef, type Ref } from "react";
import { contextMenuEntries } from "../contextMenu/contextMenuItems";
import { EditorContextMenu } from "../contextMenu/EditorContextMenu";
import { useEditorContextMenu } from "../contextMenu/useEditorContextMenu";
import { IMAGE_FIGURES_AVAILABLE } from "../figureAvailability";
import { PageEditor } from "./PageEditor";
import type { PageEditorHandle, PageEditorProps, PageWidth } from "./types";

export interface PageEditorWithMenuProps
  extends Omit<PageEditorProps, "onOpenContextMenu" | "isEditorContextMenuOpen" | "isEditorContextMenuOpenRef"> {
  onSetPageWidth?: (width: PageWidth) => void;
  onDisableSpellcheck?: () => void;
}

/** The page editor as hosts use it: with its own context menu. */
export function PageEditorWithMenu({
  ref,
  onSetPageWidth,
  onDisableSpellcheck,
  ...props
}: PageEditorWithMenuProps & { ref?: Ref<PageEditorHandle> }) {
  const handleRef = useRef<PageEditorHandle | null>(null);
  const menu = useEditorContextMenu(handleRef, { onSetPageWidth, onDisableSpellcheck });
  useImperativeHandle(ref, () => ({ ...(handleRef.current as PageEditorHandle), closeContextMenu: menu.close }), [menu.close]);
  const pageWidth = props.pageWidth ?? "standard";

  const entries = useMemo(
    () =>
      menu.request
        ? contextMenuEntries(menu.request, {
            canRunTableAction: (id) => handleRef.current?.canRunTableAction(id) ?? false,
            imageActions: IMAGE_FIGURES_AVAILABLE,
          })
        : [],
    [menu.request],
  );

  return (
    <>
      <PageEditor
        {...props}
        ref={handleRef}
        isEditorContextMenuOpen={menu.isOpen}
        isEditorContextMenuOpenRef={menu.isOpenRef}
        onOpenContextMenu={menu.open}
      />
      {menu.request && (
        <EditorContextMenu
          request={menu.request}
          entries={entries}
          pageWidth={pageWidth}
          onAction={menu.run}
          onSetPageWidth={menu.setPageWidth}
          onClose={menu.close}
        />
      )}
    </>
  );
}
