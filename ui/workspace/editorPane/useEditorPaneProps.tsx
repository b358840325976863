// The editor pane region's wiring: the open page, its save indicator and the editor's callbacks
// turned into the pane's props.
import { useMemo } from "react";
import type { PageSession } from "../controller/usePageSession";
import type { useSaveIndicator } from "../controller/useSaveIndicator";
import type { WorkspaceState } from "../controller/workspaceState";
import type { EditorPaneProps } from "./EditorPane";
import { SaveIndicator } from "./SaveIndicator";
import "./editorPane.css";

export interface EditorPanePropsDeps {
  ws: WorkspaceState;
  session: PageSession;
  indicator: ReturnType<typeof useSaveIndicator>;
  isMac: boolean;
  isAnyModalOpen: boolean;
  isVaultModalOpen: boolean;
  editorPageWidth: EditorPaneProps["editorPageWidth"];
  onToggleSidebar: () => void;
  onDisableSpellcheck: () => void;
  onBack: () => void;
}

export function useEditorPaneProps(deps: EditorPanePropsDeps): EditorPaneProps {
  const { ws, session, indicator, isMac, isAnyModalOpen, isVaultModalOpen, editorPageWidth } = deps;
  const { onToggleSidebar, onDisableSpellcheck, onBack } = deps;
  const { currentPage, settings } = ws;
  const hasVault = ws.vaultRoot !== null;
  const isViewingTrashedPage = ws.currentPageSource === "trash";

  const saveIndicatorNode = useMemo(
    () =>
      isViewingTrashedPage ? null : (
        <SaveIndicator mode={indicator.saveIndicatorMode} visible={indicator.isSaveIndicatorVisible} errorMessage={ws.saveError} />
      ),
    [isViewingTrashedPage, indicator.saveIndicatorMode, indicator.isSaveIndicatorVisible, ws.saveError],
  );

  return useMemo(
    () => ({
      hasVault,
      currentPage,
      vaultReady: ws.vaultReady,
      isViewingTrashedPage,
      unsupportedContentTypes: ws.unsupportedContentTypes,
      isMac,
      isAnyModalOpen,
      sidebarOpen: ws.sidebarOpen,
      isVaultModalOpen,
      etag: ws.etag,
      editorPageWidth,
      saveIndicatorNode,
      incomingSyncToastVisible: ws.showIncomingSyncToast,
      settings,
      activePageLoadId: session.pendingActivePageLoadId,
      pageEditorRef: ws.pageEditorRef,
      onToggleSidebar,
      onContentChange: session.handleContentChange,
      onSetPageWidth: session.handleSetCurrentPageWidth,
      onDisableSpellcheck,
      onBack,
    }),
    [hasVault, currentPage, ws.vaultReady, isViewingTrashedPage, ws.unsupportedContentTypes, isMac, isAnyModalOpen,
      ws.sidebarOpen, isVaultModalOpen, ws.etag, editorPageWidth, saveIndicatorNode, ws.showIncomingSyncToast, settings,
      session.pendingActivePageLoadId, ws.pageEditorRef, onToggleSidebar, session.handleContentChange,
      session.handleSetCurrentPageWidth, onDisableSpellcheck, onBack],
  );
}
