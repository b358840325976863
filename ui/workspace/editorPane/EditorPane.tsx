// What the editing area shows: a loading state, the open page's editor, or an empty state.
import {
  memo,
  Suspense,
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
  type Ref,
  type UIEvent,
} from "react";
import { PageEditorWithMenu, type ContentChangeInfo, type PageEditorHandle } from "../../editor";
import type { AppSettings, PageWidth } from "../settings/appSettings";
import { displayableContent } from "../shared/unsupportedContent";
import type { PageFile } from "../controller/types";
import { EditorEmptyState } from "./EditorEmptyState";
import { EditorErrorBoundary } from "./EditorErrorBoundary";

export type TooltipTriggerProps = (label: string, placement?: string) => Record<string, unknown>;

export interface EditorPaneProps {
  hasVault: boolean;
  currentPage: PageFile | null;
  vaultReady: boolean;
  isViewingTrashedPage: boolean;
  /** Node types of the open page the editor cannot show; the page is then read-only. */
  unsupportedContentTypes: readonly string[];
  isMac: boolean;
  isAnyModalOpen: boolean;
  sidebarOpen: boolean;
  isVaultModalOpen: boolean;
  etag: string | null;
  editorPageWidth: PageWidth;
  saveIndicatorNode: ReactNode;
  incomingSyncToastVisible: boolean;
  settings: AppSettings;
  activePageLoadId: string | null;
  pageEditorRef: Ref<PageEditorHandle>;
  getHoverTooltipTriggerProps?: TooltipTriggerProps;
  onToggleSidebar: () => void;
  onContentChange: (doc: Record<string, unknown>, info: ContentChangeInfo) => void;
  onSetPageWidth: (width: PageWidth) => void;
  onDisableSpellcheck: () => void;
  onBack: () => void;
}

function blurOnBackground(event: ReactMouseEvent<HTMLDivElement>): void {
  // A press beside a line of the text is the editor's: it has put the caret there.
  if (event.nativeEvent.defaultPrevented) return;
  if (event.target === event.currentTarget && document.activeElement instanceof HTMLElement) document.activeElement.blur();
}

/** The editor for one page; its document is read only when it mounts (it is keyed by page id). */
const OpenPageEditor = memo(OpenPageEditorView, (before, after) => {
  // Every edit makes a new page object; the editor already holds that content.
  for (const key of Object.keys(after) as (keyof typeof after)[]) {
    if (key === "page" ? before.page.id !== after.page.id : before[key] !== after[key]) return false;
  }
  return true;
});

function OpenPageEditorView({
  page,
  etag,
  readOnly,
  unsupported,
  settings,
  pageWidth,
  pageEditorRef,
  onContentChange,
  onSetPageWidth,
  onDisableSpellcheck,
  onLeave,
}: {
  page: PageFile;
  etag: string | null;
  readOnly: boolean;
  unsupported: boolean;
  settings: AppSettings;
  pageWidth: PageWidth;
  pageEditorRef: Ref<PageEditorHandle>;
  onContentChange: (doc: Record<string, unknown>, info: ContentChangeInfo) => void;
  onSetPageWidth: (width: PageWidth) => void;
  onDisableSpellcheck: () => void;
  /** Called as the editor leaves, before the next page's elements are in. */
  onLeave: () => void;
}) {
  // Only the id and the first content matter to the editor; later page objects (every edit makes
  // one) must not re-render it.
  const editorPage = useMemo(
    () => ({ id: page.id, content: unsupported ? displayableContent(page.content) : page.content }),
    [page.id, unsupported],
  );
  return (
    <PageEditorWithMenu
      ref={pageEditorRef}
      page={editorPage}
      etag={etag}
      readOnly={readOnly}
      spellCheck={settings.spellcheckEnabled}
      showSlashHint={settings.showSlashHint}
      showBubbleMenu={settings.showBubbleMenu}
      fontSize={settings.fontSize}
      fontFamily={settings.fontFamily}
      pageWidth={pageWidth}
      onContentChange={onContentChange}
      onSetPageWidth={onSetPageWidth}
      onDisableSpellcheck={onDisableSpellcheck}
      onDestroyed={onLeave}
    />
  );
}

export const EditorPane = memo(function EditorPane(props: EditorPaneProps) {
  const { hasVault, currentPage, vaultReady, isViewingTrashedPage, isMac, isAnyModalOpen, sidebarOpen, isVaultModalOpen,
    activePageLoadId, settings } = props;
  const toggleLabel = sidebarOpen ? "Close sidebar" : "Open sidebar";
  const unsupported = props.unsupportedContentTypes.length > 0;
  const areaRef = useRef<HTMLDivElement>(null);
  const openPageId = hasVault && activePageLoadId === null ? currentPage?.id ?? null : null;
  // The pane outlives the pages shown in it: a page opens at its top, not where the last one
  // was scrolled to. The scroll goes back as the old page's editor goes, its text already out of
  // the document and the new page's not yet in: set any earlier, it would have the old page's
  // pending style work done for nothing; any later, it would lay the new page out at once, ahead
  // of its frame. A pane scrolled while it showed no page goes back as the page arrives.
  const scrolled = useRef(false);
  const backToTop = useCallback(() => {
    if (!areaRef.current) return;
    areaRef.current.scrollTop = 0;
    scrolled.current = false;
  }, []);
  const onScroll = useCallback((event: UIEvent<HTMLDivElement>) => {
    scrolled.current = event.currentTarget.scrollTop !== 0;
  }, []);
  useLayoutEffect(() => {
    if (openPageId !== null && scrolled.current) backToTop();
  }, [openPageId, backToTop]);
  return (
    <div ref={areaRef} className="editor-content-area" onMouseDown={blurOnBackground} onScroll={onScroll}>
      <div className="save-indicator-holder" aria-live="polite">
        {hasVault && currentPage && !isViewingTrashedPage ? props.saveIndicatorNode : null}
      </div>
      {!isMac && !isAnyModalOpen && (
        <button
          type="button"
          className="sidebar-toggle sidebar-toggle--editor"
          aria-label={toggleLabel}
          data-no-drag=""
          disabled={isVaultModalOpen}
          onClick={props.onToggleSidebar}
          {...(props.getHoverTooltipTriggerProps?.(toggleLabel, "below") ?? { title: toggleLabel })}
        >
          <SidebarToggleIcon />
        </button>
      )}
      {hasVault && activePageLoadId !== null && (
        <EditorEmptyState title="Opening note…" detail="Loading selected note." showSpinner />
      )}
      {hasVault && currentPage && activePageLoadId === null && (
        <Suspense fallback={<EditorEmptyState title="Loading editor…" />}>
          <EditorErrorBoundary key={currentPage.id} onBack={props.onBack}>
            <OpenPageEditor
              key={currentPage.id}
              page={currentPage}
              etag={props.etag}
              readOnly={isViewingTrashedPage || unsupported}
              unsupported={unsupported}
              settings={settings}
              pageWidth={props.editorPageWidth}
              pageEditorRef={props.pageEditorRef}
              onContentChange={props.onContentChange}
              onSetPageWidth={props.onSetPageWidth}
              onDisableSpellcheck={props.onDisableSpellcheck}
              onLeave={backToTop}
            />
          </EditorErrorBoundary>
        </Suspense>
      )}
      {hasVault && vaultReady && !currentPage && activePageLoadId === null && (
        <EditorEmptyState title="No note selected" isMac={isMac} showKeyboardHints={settings.showKeyboardHints} />
      )}
      <div
        className={props.incomingSyncToastVisible ? "icloud-incoming-toast icloud-incoming-toast--visible" : "icloud-incoming-toast"}
        role="status"
        aria-live="polite"
      >
        <CloudCheckIcon />
        Notes updated from the sync folder
      </div>
    </div>
  );
});

function SidebarToggleIcon() {
  return (
    <svg width="19" height="20" viewBox="0 0 19 20" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
      <rect x="1.75" y="3.25" width="15.5" height="13.5" rx="3" />
      <path d="M7 3.5v13" />
    </svg>
  );
}

function CloudCheckIcon() {
  return (
    <svg width="13" height="13" viewBox="0 0 16 16" fill="none" stroke="#5b9bd5" strokeWidth="1.3" aria-hidden="true">
      <path d="M4.5 12.5h7a3 3 0 0 0 .4-5.97A4 4 0 0 0 4.2 6.6 3 3 0 0 0 4.5 12.5Z" />
      <path d="m6.2 9.3 1.4 1.4 2.6-2.7" />
    </svg>
  );
}
