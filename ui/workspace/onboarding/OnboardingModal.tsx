// The first-run dialog: a greeting, an optional copy of an earlier vault's notes, a few key
// hints, the sync opt-in where sync is offered, and the record that onboarding is done.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Cloud } from "lucide-react";
import { isMacPlatform } from "../../boot";
import { open } from "../../shell/dialogs";
import { invoke } from "../../shell/invoke";
import { normalizeBackendError } from "../settings/backendError";
import { OnboardingDots } from "./OnboardingDots";
import {
  FEATURES,
  hintRows,
  importFailureMessage,
  importSuccessMessage,
  stepDot,
  type MigrateVaultResult,
  type OnboardingStep,
} from "./onboardingTexts";
import "./onboarding.css";

export interface OnboardingModalProps {
  onComplete: () => void;
  icloudSyncAvailable: boolean;
  onEnableIcloudSync: () => Promise<unknown>;
}

interface ImportState {
  importing: boolean;
  imported: boolean;
  message: string;
  isError: boolean;
}

const NO_IMPORT: ImportState = { importing: false, imported: false, message: "", isError: false };

export default function OnboardingModal(props: OnboardingModalProps) {
  const [step, setStep] = useState<OnboardingStep>("welcome");
  const [icloudOptIn, setIcloudOptIn] = useState(false);
  const [importState, setImportState] = useState<ImportState>(NO_IMPORT);
  const [isMac] = useState(() => typeof navigator !== "undefined" && isMacPlatform(navigator));
  const finishing = useRef(false);

  const chooseFolder = async () => {
    let chosen: string | string[] | null;
    try {
      chosen = await open({ title: "Select your previous Velmor folder", directory: true, multiple: false });
    } catch {
      return;
    }
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    setImportState({ importing: true, imported: false, message: "", isError: false });
    try {
      const result = await invoke<MigrateVaultResult>("migrate_vault", { path });
      setImportState({ importing: false, imported: true, message: importSuccessMessage(result), isError: false });
    } catch (reason) {
      setImportState({ importing: false, imported: false, message: importFailureMessage(reason), isError: true });
    }
  };

  const finish = async () => {
    if (finishing.current) return;
    finishing.current = true;
    try {
      await invoke("complete_onboarding");
    } catch (reason) {
      window.alert(normalizeBackendError(reason).message);
      return;
    } finally {
      finishing.current = false;
    }
    if (icloudOptIn && props.icloudSyncAvailable) {
      props.onEnableIcloudSync().catch((error) =>
        console.error("[onboarding] iCloud enable failed, user can retry in settings:", error),
      );
    }
    props.onComplete();
  };

  const dot = stepDot(step);
  return (
    <div className="onboarding-overlay" role="presentation">
      <div className={step === "done" ? "onboarding-panel onboarding-panel--done" : "onboarding-panel"} role="dialog" aria-modal="true" aria-labelledby="onboarding-heading">
        <AutoHeight>
          {step === "welcome" ? (
            <Screen
              body={
                <>
                  <h1 id="onboarding-heading" className="onboarding-brand">velmor</h1>
                  <p className="onboarding-subtitle">A quiet little notes app.</p>
                  <ul className="onboarding-features">
                    {FEATURES.map(([emoji, text]) => (
                      <li key={text} className="onboarding-feature">
                        <span className="onboarding-feature-emoji" aria-hidden="true">{emoji}</span>
                        <span>{text}</span>
                      </li>
                    ))}
                  </ul>
                </>
              }
              footer={<FilledButton label="Continue" onClick={() => setStep("import")} />}
            />
          ) : step === "import" ? (
            <Screen
              body={
                <>
                  <h2 id="onboarding-heading" className="onboarding-title">Import existing notes</h2>
                  <p className="onboarding-subtitle onboarding-subtitle--import">
                    If you have notes from a previous version of Velmor, we can bring them in.
                  </p>
                  <ResultLine message={importState.message} isError={importState.isError} />
                  {importState.imported ? null : (
                    <div className="onboarding-import-block">
                      <button type="button" className="onboarding-folder-button" disabled={importState.importing} onClick={() => void chooseFolder()}>
                        {importState.importing ? "Importing…" : "📁 Choose folder"}
                      </button>
                      <p className="onboarding-note">Select your previous Velmor folder.</p>
                    </div>
                  )}
                </>
              }
              footer={
                importState.imported ? (
                  <FilledButton label="Done" onClick={() => setStep("hints")} />
                ) : (
                  <button type="button" className="onboarding-link" onClick={() => setStep("hints")}>skip</button>
                )
              }
            />
          ) : step === "hints" ? (
            <Screen
              body={
                <>
                  <h2 id="onboarding-heading" className="onboarding-title">A few things to know</h2>
                  <p className="onboarding-subtitle">You can always find these in Settings, under Shortcuts.</p>
                  <div className={isMac ? "onboarding-keys" : "onboarding-keys onboarding-keys--words"}>
                    {hintRows(isMac).map(([keys, text]) => (
                      <div key={text} className="onboarding-key-row">
                        <span className="onboarding-key-cell">
                          <kbd className="onboarding-key">{keys}</kbd>
                        </span>
                        <span>{text}</span>
                      </div>
                    ))}
                    {props.icloudSyncAvailable ? (
                      <label className="onboarding-icloud-row">
                        <Cloud size={16} strokeWidth={1.9} aria-hidden="true" />
                        <span>Sync notes through your sync folder</span>
                        <input
                          type="checkbox"
                          className="onboarding-visually-hidden"
                          checked={icloudOptIn}
                          onChange={(event) => setIcloudOptIn(event.target.checked)}
                        />
                        <span className="onboarding-switch" aria-hidden="true">
                          <span className="onboarding-switch-knob" />
                        </span>
                      </label>
                    ) : null}
                  </div>
                </>
              }
              footer={
                <>
                  <FilledButton label="Continue" onClick={() => setStep("done")} />
                  <button type="button" className="onboarding-link" onClick={() => setStep("import")}>← back</button>
                </>
              }
            />
          ) : (
            <Screen
              body={
                <>
                  <div className="onboarding-party" aria-hidden="true">🎉</div>
                  <h2 id="onboarding-heading" className="onboarding-title">You're all set.</h2>
                  <p className="onboarding-subtitle">Welcome to Velmor :-)</p>
                </>
              }
              footer={<FilledButton label="Start writing" onClick={() => void finish()} />}
            />
          )}
        </AutoHeight>
        {dot === null ? null : <OnboardingDots current={dot} total={3} />}
      </div>
    </div>
  );
}

function Screen({ body, footer }: { body: ReactNode; footer: ReactNode }) {
  return (
    <div className="onboarding-screen">
      {body}
      <div className="onboarding-footer">{footer}</div>
    </div>
  );
}

function FilledButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="onboarding-button" onClick={onClick}>
      {label}
    </button>
  );
}

/** Always present, so a message grows the screen instead of pushing it about. */
function ResultLine({ message, isError }: { message: string; isError: boolean }) {
  if (message === "") {
    return (
      <p className="onboarding-result onboarding-result--empty" aria-hidden="true">
        {"\u00a0"}
      </p>
    );
  }
  return (
    <p className={isError ? "onboarding-result onboarding-result--error" : "onboarding-result onboarding-result--success"} role={isError ? "alert" : undefined}>
      {message}
    </p>
  );
}

/** The panel's height follows the current screen's, so moving between screens is smooth. */
function AutoHeight({ children }: { children: ReactNode }) {
  const inner = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState<number | undefined>(undefined);
  useLayoutEffect(() => {
    const element = inner.current;
    if (!element) return;
    // Layout sizes, not the bounding box: the panel opens scaled down, and a box measured
    // then would cut off the bottom of the screen once the panel reaches its full size.
    setHeight(element.offsetHeight);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => {
      const box = entry?.borderBoxSize?.[0];
      setHeight(box ? box.blockSize : element.offsetHeight);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <div className="onboarding-content" style={height === undefined ? undefined : { height }}>
      <div ref={inner}>{children}</div>
    </div>
  );
}
