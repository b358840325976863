import { useLayoutEffect, useState } from "react";
import { FilePlus, FolderPlus } from "lucide-react";
import { FloatingMenu, MenuItem } from "./RowContextMenu";
import { newNoteShortcutLabel } from "./shortcutLabels";

export interface CreateMenuProps {
  open: boolean;
  anchorElement: HTMLElement | null;
  onNewPage: () => void;
  onNewFolder: () => void;
  onClose: () => void;
}

/** The menu under the sidebar's New button. */
export function CreateMenu({ open, anchorElement, onNewPage, onNewFolder, onClose }: CreateMenuProps) {
  const [point, setPoint] = useState<{ x: number; y: number } | null>(null);
  useLayoutEffect(() => {
    if (!open || !anchorElement) {
      setPoint(null);
      return;
    }
    const rect = anchorElement.getBoundingClientRect();
    setPoint({ x: rect.left, y: rect.bottom + 4 });
  }, [open, anchorElement]);
  if (!open || !point) return null;
  return (
    <div
      className="context-menu-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <FloatingMenu x={point.x} y={point.y} className="create-menu">
        <MenuItem
          icon={FilePlus}
          label="Create a new note"
          shortcut={newNoteShortcutLabel()}
          onClick={() => {
            onClose();
            onNewPage();
          }}
        />
        <MenuItem
          icon={FolderPlus}
          label="Create a new folder"
          onClick={() => {
            onClose();
            onNewFolder();
          }}
        />
      </FloatingMenu>
    </div>
  );
}
