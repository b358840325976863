// The preferences dialog: General, Window, Editor, Export, Shortcuts and About. Each control
// edits the settings record at once; the controller stores it and mirrors it to the menu.
import { useEffect, useState, type ReactNode } from "react";
import { AppWindow, Download, Info, Keyboard, PenLine, Settings2, Upload, X } from "lucide-react";
import { invoke } from "../../shell/invoke";
import { openUrl } from "../../shell/opener";
import { FONT_SIZE_MAX, FONT_SIZE_MIN, type AppSettings, type PageWidth, type Theme } from "../settings/appSettings";
import { normalizeBackendError } from "../settings/backendError";
import { CHANGELOG_URL } from "../settings/constants";
import type { IcloudSyncProgress } from "../controller/workspaceState";
import type { HoverTooltipTriggerProps } from "../menus/hoverTooltip";
import { Modal } from "../dialogs/Modal";
import { swallowRestOfPress } from "../dialogs/swallowRestOfPress";
import { FontSelect } from "./FontSelect";
import { SelectRow, SettingRow, SwitchRow } from "./settingsRows";
import { shortcutFootnote, shortcutGroups } from "./shortcutGroups";
import { SWITCHING_LONG_MS, syncStatusLine } from "./syncStatusLine";
import type { SyncFolderState } from "./useSyncFolder";
import { RESTART_UNSAVED_TEXT } from "../updates/updateTexts";
import "./settingsDialog.css";

export const SETTINGS_SECTIONS = [
  ["general", "General", "App behaviour and storage", Settings2],
  ["window", "Window", "Appearance and window behaviour", AppWindow],
  ["editor", "Editor", "Writing and editing preferences", PenLine],
  ["export", "Export", "Export your notes as Markdown files", Upload],
  ["shortcuts", "Shortcuts", "Keyboard shortcuts reference", Keyboard],
  ["about", "About", "App info", Info],
] as const;

export interface SettingsModalProps {
  isMac: boolean;
  /** Writes the open page's edits (its write in flight waited for); false when they stay unsaved. */
  saveBeforeReset?: () => Promise<boolean>;
  appVersion: string;
  settings: AppSettings;
  setSettings: (update: (previous: AppSettings) => AppSettings) => void;
  settingsTab: string;
  setSettingsTab: (tab: string) => void;
  pagesCount: number;
  hasVault: boolean;
  isExportingMarkdown: boolean;
  exportMarkdownStatus: { kind: string; message: string } | null;
  closing: boolean;
  closeButtonTooltipProps?: HoverTooltipTriggerProps;
  onClose: () => void;
  /** Receives the closing of the dialog open inside this one (null when none is), for Escape. */
  setInnerDialogClose: (close: (() => void) | null) => void;
  onExportAllMarkdown: () => void;
  onOpenWebsite: () => void;
  onSendFeedback: () => void;
  icloudSyncEnabled: boolean;
  icloudSyncAvailable: boolean;
  icloudUsingLocalFallback: boolean;
  icloudStatusMessage: string | null;
  icloudSyncProgress: IcloudSyncProgress | null;
  showLastSyncedStatus: boolean;
  lastSyncedLabel: string;
  isIcloudSyncBusy: boolean;
  onToggleIcloudSync: (enable: boolean) => void;
  syncFolder: SyncFolderState;
  onChooseSyncFolder: () => void;
}

const THEME_OPTIONS: ReadonlyArray<readonly [Theme, string]> = [["system", "System"], ["light", "Light"], ["dark", "Dark"]];
const WIDTH_OPTIONS: ReadonlyArray<readonly [PageWidth, string]> = [
  ["narrow", "Narrow"],
  ["standard", "Standard"],
  ["wide", "Wide"],
  ["full", "Full width"],
];

/** True once the switching phase has lasted 15 s; any other phase, or closing, starts over. */
function useSwitchingLong(phase: string | undefined, closing: boolean): boolean {
  const [long, setLong] = useState(false);
  const switching = phase === "switching" && !closing;
  useEffect(() => {
    setLong(false);
    if (!switching) return;
    const timer = setTimeout(() => setLong(true), SWITCHING_LONG_MS);
    return () => clearTimeout(timer);
  }, [switching]);
  return long;
}

export default function SettingsModal(props: SettingsModalProps) {
  const { settings, setSettings } = props;
  const set = <K extends keyof AppSettings>(key: K, value: AppSettings[K]) => setSettings((s) => ({ ...s, [key]: value }));
  const toggle = (key: keyof AppSettings) => (checked: boolean) => set(key, checked as never);
  const [resetting, setResetting] = useState(false);
  const [resetError, setResetError] = useState<string | null>(null);
  const [confirmingReset, setConfirmingReset] = useState(false);
  const switchingLong = useSwitchingLong(props.icloudSyncProgress?.phase, props.closing);
  const { setInnerDialogClose } = props;
  useEffect(() => {
    if (!confirmingReset) return;
    setInnerDialogClose(() => !resetting && setConfirmingReset(false));
    return () => setInnerDialogClose(null);
  }, [confirmingReset, resetting, setInnerDialogClose]);
  const section = SETTINGS_SECTIONS.find(([id]) => id === props.settingsTab) ?? SETTINGS_SECTIONS[0];

  const reset = async () => {
    if (resetting) return;
    setResetting(true);
    setResetError(null);
    try {
      // The restart that follows takes no quit path: the open page's edits are written first,
      // and kept (no reset) when they cannot be.
      if (props.saveBeforeReset && !(await props.saveBeforeReset())) {
        setConfirmingReset(false);
        setResetError(RESTART_UNSAVED_TEXT);
        return;
      }
      // The native side restarts the program shortly after answering.
      await invoke("reset_local_data");
    } catch (reason) {
      setConfirmingReset(false);
      setResetError(normalizeBackendError(reason).message);
    } finally {
      setResetting(false);
    }
  };

  const status = syncStatusLine({
    progress: props.icloudSyncProgress,
    switchingLong,
    statusMessage: props.icloudStatusMessage,
    syncAvailable: props.icloudSyncAvailable,
    syncEnabled: props.icloudSyncEnabled,
    usingLocalFallback: props.icloudUsingLocalFallback,
    showLastSyncedStatus: props.showLastSyncedStatus,
    lastSyncedLabel: props.lastSyncedLabel,
  });

  let body: ReactNode;
  switch (section[0]) {
    case "general":
      body = (
        <>
          <SwitchRow label="Confirm before permanent delete" checked={settings.confirmPermanentDelete} onChange={toggle("confirmPermanentDelete")} />
          <SwitchRow
            label="Automatic updates"
            sublabel="Check for new versions on launch"
            checked={settings.autoCheckForUpdates}
            onChange={toggle("autoCheckForUpdates")}
          />
          <SwitchRow
            label="Folder Sync"
            sublabel="Sync your notes across your computers through a sync folder."
            checked={props.icloudSyncEnabled}
            busy={props.isIcloudSyncBusy}
            onChange={(checked) => props.onToggleIcloudSync(checked)}
          >
            {status ? (
              <div className={`settings-sync-status settings-sync-status--${status.style}`} role="status" aria-live="polite">
                {status.style !== "warning" ? <span className="settings-sync-dot" aria-hidden="true" /> : null}
                {status.text}
              </div>
            ) : null}
          </SwitchRow>
          <SyncFolderRow state={props.syncFolder} syncEnabled={props.icloudSyncEnabled} busy={props.isIcloudSyncBusy} onChoose={props.onChooseSyncFolder} />
          <div className="setting-row-block">
            <SettingRow label="Reset local data" sublabel="Reset this device and restart. Notes in the sync folder are not affected.">
              <button
                type="button"
                className="setting-button setting-button--danger"
                disabled={resetting}
                onClick={() => {
                  setResetError(null);
                  setConfirmingReset(true);
                }}
              >
                {resetting ? "Resetting…" : "Reset local data"}
              </button>
            </SettingRow>
            {resetError ? <div className="settings-sync-status settings-sync-status--warning" role="alert">{resetError}</div> : null}
          </div>
        </>
      );
      break;
    case "window":
      body = (
        <>
          <SelectRow label="Appearance" value={settings.theme} options={THEME_OPTIONS} onChange={(v) => set("theme", v)} />
          <SwitchRow
            label="Show folder note counts"
            sublabel="Display the number of notes inside each folder in the sidebar"
            checked={settings.showFolderCounts}
            onChange={toggle("showFolderCounts")}
          />
          <SwitchRow
            label="Reopen last note on launch"
            sublabel="Automatically open your last note when Velmor starts"
            checked={settings.reopenLastNote}
            onChange={toggle("reopenLastNote")}
          />
          <SwitchRow
            label="Remember window size and position"
            sublabel="Restore the window to its last size and position on launch"
            checked={settings.rememberWindowState}
            onChange={toggle("rememberWindowState")}
          />
        </>
      );
      break;
    case "editor":
      body = (
        <>
          <SelectRow
            label="Default note width"
            sublabel="Default for notes without a per-note override"
            value={settings.defaultPageWidth}
            options={WIDTH_OPTIONS}
            onChange={(v) => set("defaultPageWidth", v)}
          />
          <SettingRow label="Font">
            <FontSelect value={settings.fontFamily} onChange={(v) => set("fontFamily", v)} />
          </SettingRow>
          <SettingRow label="Font size">
            <span className="setting-stepper">
              <button
                type="button"
                className="setting-stepper-btn"
                aria-label="Smaller"
                disabled={settings.fontSize <= FONT_SIZE_MIN}
                onClick={() => setSettings((s) => ({ ...s, fontSize: Math.max(FONT_SIZE_MIN, s.fontSize - 1) }))}
              >
                −
              </button>
              <span className="setting-stepper-value" aria-live="polite">{settings.fontSize}</span>
              <button
                type="button"
                className="setting-stepper-btn"
                aria-label="Larger"
                disabled={settings.fontSize >= FONT_SIZE_MAX}
                onClick={() => setSettings((s) => ({ ...s, fontSize: Math.min(FONT_SIZE_MAX, s.fontSize + 1) }))}
              >
                +
              </button>
            </span>
          </SettingRow>
          <SwitchRow label="Spell-check" checked={settings.spellcheckEnabled} onChange={toggle("spellcheckEnabled")} />
          <SwitchRow label="Show slash hint on empty lines" checked={settings.showSlashHint} onChange={toggle("showSlashHint")} />
          <SwitchRow label="Show keyboard hints" checked={settings.showKeyboardHints} onChange={toggle("showKeyboardHints")} />
          <SwitchRow label="Show formatting toolbar on text selection" checked={settings.showBubbleMenu} onChange={toggle("showBubbleMenu")} />
        </>
      );
      break;
    case "export":
      body = (
        <>
          <div className="setting-row-block">
            <SettingRow
              label="Export all active notes"
              sublabel={`${props.pagesCount} ${props.pagesCount === 1 ? "note" : "notes"} as Markdown`}
            >
              <button
                type="button"
                className="setting-button"
                disabled={!props.hasVault || props.pagesCount === 0 || props.isExportingMarkdown}
                onClick={props.onExportAllMarkdown}
              >
                <Download size={13} strokeWidth={2} aria-hidden="true" />
                {props.isExportingMarkdown ? "Exporting…" : "Export all…"}
              </button>
            </SettingRow>
            {props.exportMarkdownStatus ? (
              <div className={`settings-export-status settings-export-status--${props.exportMarkdownStatus.kind}`} role="status">
                {props.exportMarkdownStatus.message}
              </div>
            ) : null}
          </div>
          <SwitchRow label="Overwrite existing export files" checked={settings.exportOverwriteExisting} onChange={toggle("exportOverwriteExisting")} />
        </>
      );
      break;
    case "shortcuts":
      body = (
        <>
          {shortcutGroups(props.isMac).map((group) => (
            <div className="shortcut-group" key={group.title}>
              <div className="shortcut-group-title">{group.title}</div>
              {group.rows.map((row) => (
                <div className="setting-row shortcut-row" key={row.label}>
                  <span className="setting-label">{row.label}</span>
                  <span className="shortcut-keys">
                    {row.keys.map((key, index) => (
                      <kbd className="shortcut-key" key={index}>{key}</kbd>
                    ))}
                  </span>
                </div>
              ))}
            </div>
          ))}
          <p className="shortcut-footnote">{shortcutFootnote(props.isMac)}</p>
        </>
      );
      break;
    default:
      body = (
        <div className="settings-about">
          <div className="settings-about-brand">velmor</div>
          <div className="settings-about-version">Version {props.appVersion}</div>
          <p className="settings-about-tagline">A quiet little notes app.</p>
          <div className="settings-about-links">
            <button type="button" className="settings-link" onClick={props.onOpenWebsite}>Website</button>
            <button type="button" className="settings-link" onClick={() => void openUrl(CHANGELOG_URL).catch(() => undefined)}>
              Changelog
            </button>
            <button type="button" className="settings-link" onClick={props.onSendFeedback}>Feedback</button>
          </div>
        </div>
      );
  }

  return (
    <>
      <div className={props.closing ? "modal-overlay modal-closing" : "modal-overlay"} role="presentation" onMouseDown={(e) => e.target === e.currentTarget && (swallowRestOfPress(), props.onClose())}>
        <div className="modal modal--settings" role="dialog" aria-modal="true" aria-label="Settings" onMouseDown={(e) => e.stopPropagation()}>
          <div className="settings-body">
            <nav className="settings-nav" aria-label="Settings sections">
              <div className="settings-nav-title">Settings</div>
              {SETTINGS_SECTIONS.map(([id, name, , Icon]) => (
                <button
                  key={id}
                  type="button"
                  className={id === section[0] ? "settings-nav-item is-active" : "settings-nav-item"}
                  aria-current={id === section[0] ? "page" : undefined}
                  onClick={() => props.setSettingsTab(id)}
                >
                  <Icon size={16} strokeWidth={1.8} aria-hidden="true" />
                  {name}
                </button>
              ))}
              <div className="settings-nav-version">v{props.appVersion}</div>
            </nav>
            <div className="settings-content">
              <button type="button" className="settings-close-btn" aria-label="Close" onClick={props.onClose} {...props.closeButtonTooltipProps}>
                <X size={18} strokeWidth={2.35} aria-hidden="true" />
              </button>
              <h2 className="settings-section-title">{section[1]}</h2>
              <p className="settings-section-description">{section[2]}</p>
              <div className="settings-rows" data-section={section[0]}>{body}</div>
            </div>
          </div>
        </div>
      </div>
      {confirmingReset ? (
        <Modal
          title="Reset local data?"
          hideHeader
          modalClassName="modal--delete-confirm"
          onClose={() => !resetting && setConfirmingReset(false)}
          actions={
            <>
              <button type="button" className="modal-btn" disabled={resetting} onClick={() => setConfirmingReset(false)}>
                Cancel
              </button>
              <button type="button" className="modal-btn modal-btn--danger" disabled={resetting} onClick={() => void reset()}>
                {resetting ? "Resetting…" : "Reset and restart"}
              </button>
            </>
          }
        >
          <p className="modal-confirm-title">Reset local data?</p>
          <p className="modal-confirm-description">
            This will reset Velmor on this device and restart the app. Your notes in the sync folder are not affected. Local-only notes
            that haven't been synced to the sync folder will be lost.
          </p>
        </Modal>
      ) : null}
    </>
  );
}

function SyncFolderRow(props: { state: SyncFolderState; syncEnabled: boolean; busy: boolean; onChoose: () => void }) {
  const { state } = props;
  const fromEnvironment = state.source === "environment";
  const sublabel = state.path
    ? fromEnvironment
      ? `${state.path} (set by VELMOR_CLOUD_CONTAINER)`
      : state.path
    : "No sync folder chosen: pick the folder your sync client keeps in step.";
  return (
    <div className="setting-row-block">
      <SettingRow label="Sync folder" sublabel={<span className="settings-sync-folder-path">{sublabel}</span>}>
        <button
          type="button"
          className="setting-button"
          disabled={fromEnvironment || props.syncEnabled || props.busy || state.choosing}
          onClick={props.onChoose}
        >
          {state.path ? "Change…" : "Choose…"}
        </button>
      </SettingRow>
      {state.error ? <div className="settings-sync-status settings-sync-status--warning" role="alert">{state.error}</div> : null}
    </div>
  );
}
