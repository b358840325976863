import type { ReactNode } from "react";
import { X } from "lucide-react";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";
import { swallowRestOfPress } from "./swallowRestOfPress";

export interface ModalProps {
  title: string;
  children: ReactNode;
  actions?: ReactNode;
  onClose: () => void;
  headerBordered?: boolean;
  modalClassName?: string;
  hideHeader?: boolean;
  closeButtonTooltipProps?: HoverTooltipTriggerProps;
}

/** The frame every dialog of the workspace shares: backdrop, panel, header, body, actions. */
export function Modal({
  title,
  children,
  actions,
  onClose,
  headerBordered = true,
  modalClassName,
  hideHeader = false,
  closeButtonTooltipProps,
}: ModalProps) {
  return (
    <div
      className="modal-overlay"
      role="presentation"
      onMouseDown={(event) => {
        // Only a press on the backdrop itself closes: a drag that starts inside the panel does not.
        if (event.target !== event.currentTarget) return;
        swallowRestOfPress();
        onClose();
      }}
    >
      <div
        className={modalClassName ? `modal ${modalClassName}` : "modal"}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onMouseDown={(event) => event.stopPropagation()}
      >
        {hideHeader ? null : (
          <div className={headerBordered ? "modal-header modal-header--bordered" : "modal-header"}>
            <h2 className="modal-title">{title}</h2>
            <button
              type="button"
              className="icon-btn modal-close-btn"
              aria-label="Close dialog"
              onClick={onClose}
              {...closeButtonTooltipProps}
            >
              <X size={16} strokeWidth={1.9} aria-hidden="true" />
            </button>
          </div>
        )}
        <div className="modal-body">{children}</div>
        {actions ? <div className="modal-actions">{actions}</div> : null}
      </div>
    </div>
  );
}
