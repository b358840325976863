import { Modal } from "./Modal";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";

export interface InfoPage {
  id: string;
  createdAt: string;
  updatedAt: string;
  wordCount: number;
}

export interface InfoModalProps {
  page: InfoPage;
  formatTimestamp: (value: string) => string;
  onClose: () => void;
  closeButtonTooltipProps?: HoverTooltipTriggerProps;
}

export function InfoModal({ page, formatTimestamp, onClose, closeButtonTooltipProps }: InfoModalProps) {
  return (
    <Modal title="Info" headerBordered={false} onClose={onClose} closeButtonTooltipProps={closeButtonTooltipProps}>
      <dl className="info-grid">
        <dt>ID</dt>
        <dd>{page.id}</dd>
        <dt>Created</dt>
        <dd>{formatTimestamp(page.createdAt)}</dd>
        <dt>Updated</dt>
        <dd>{formatTimestamp(page.updatedAt)}</dd>
        <dt>Words</dt>
        <dd>{page.wordCount}</dd>
      </dl>
    </Modal>
  );
}
