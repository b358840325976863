import { useEffect, useRef } from "react";
import { readStoredLastOpenedPageId } from "../settings/localStores";

export interface ReopenLastNoteContext {
  vaultRoot: string | null;
  isVaultHydrating: boolean;
  hasOpenPage: boolean;
  reopenLastNote: boolean;
  activePageIds: readonly string[];
  openPage: (pageId: string) => unknown;
}

/** At most once per vault root: reopens the page last opened, when it is still there. */
export function useReopenLastNote(context: ReopenLastNoteContext): void {
  const attemptedFor = useRef<string | null>(null);
  const { vaultRoot, isVaultHydrating, hasOpenPage, reopenLastNote, activePageIds, openPage } = context;

  useEffect(() => {
    if (vaultRoot === null || isVaultHydrating || attemptedFor.current === vaultRoot) return;
    attemptedFor.current = vaultRoot;
    if (hasOpenPage || !reopenLastNote) return;
    const stored = readStoredLastOpenedPageId();
    if (stored !== null && activePageIds.includes(stored)) void openPage(stored);
  }, [vaultRoot, isVaultHydrating, hasOpenPage, reopenLastNote, activePageIds, openPage]);
}
