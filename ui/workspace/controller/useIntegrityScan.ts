// The vault integrity scan, coalesced: requests during a run yield exactly one more pass.
import { useCallback, useMemo, useRef } from "react";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError, type BackendError } from "../settings/backendError";
import { sortVaultIntegrityIssues, vaultIntegritySignature, type VaultIntegrityIssue } from "../shared/documents";
import type { WorkspaceState } from "./workspaceState";
import { vaultIntegrityTexts } from "../shared/integrityTexts";

export function useIntegrityScan(ws: WorkspaceState, markVaultReconnect: (error: BackendError) => void) {
  const signatureRef = useRef("");
  const runRef = useRef<Promise<void> | null>(null);
  const rescanRequestedRef = useRef(false);
  const markRef = useRef(markVaultReconnect);
  markRef.current = markVaultReconnect;
  const { setVaultIntegrityIssues, setIsVaultIntegrityWarningDismissed, vaultRootRef } = ws;

  const clearVaultIntegrityIssues = useCallback(() => {
    signatureRef.current = "";
    setVaultIntegrityIssues([]);
    setIsVaultIntegrityWarningDismissed(false);
  }, [setVaultIntegrityIssues, setIsVaultIntegrityWarningDismissed]);

  const applyVaultIntegrityIssues = useCallback(
    (issues: VaultIntegrityIssue[]) => {
      const sorted = sortVaultIntegrityIssues(issues);
      const signature = vaultIntegritySignature(sorted);
      // The same set of issues keeps the previous list, so a quiet scan re-renders nothing.
      if (signature === signatureRef.current) return;
      signatureRef.current = signature;
      setIsVaultIntegrityWarningDismissed(false);
      setVaultIntegrityIssues(sorted);
    },
    [setVaultIntegrityIssues, setIsVaultIntegrityWarningDismissed],
  );

  const runOnce = useCallback(async () => {
    if (!vaultRootRef.current) {
      clearVaultIntegrityIssues();
      return;
    }
    try {
      applyVaultIntegrityIssues(await invoke<VaultIntegrityIssue[]>("scan_vault_integrity"));
    } catch (reason) {
      markRef.current(normalizeBackendError(reason));
    }
  }, [vaultRootRef, clearVaultIntegrityIssues, applyVaultIntegrityIssues]);

  const scanVaultIntegrity = useCallback(async () => {
    if (runRef.current) {
      rescanRequestedRef.current = true;
      return runRef.current;
    }
    const run = (async () => {
      do {
        rescanRequestedRef.current = false;
        await runOnce();
      } while (rescanRequestedRef.current);
    })();
    runRef.current = run;
    try {
      await run;
    } finally {
      if (runRef.current === run) runRef.current = null;
    }
  }, [runOnce]);

  const issues = ws.vaultIntegrityIssues;
  const dismissed = ws.isVaultIntegrityWarningDismissed;
  const hasVault = ws.vaultRoot !== null;
  return useMemo(
    () => ({
      scanVaultIntegrity,
      clearVaultIntegrityIssues,
      hasVisibleVaultIntegrityWarning: hasVault && issues.length > 0 && !dismissed,
      vaultIntegritySummary: vaultIntegrityTexts(issues).summary,
      vaultIntegrityDetail: vaultIntegrityTexts(issues).detail ?? "",
      dismissVaultIntegrityWarning: () => setIsVaultIntegrityWarningDismissed(true),
    }),
    [scanVaultIntegrity, clearVaultIntegrityIssues, hasVault, issues, dismissed, setIsVaultIntegrityWarningDismissed],
  );
}
