// The rows the settings sections are made of.
import type { ReactNode } from "react";

export function SettingRow({ label, sublabel, children }: { label: string; sublabel?: ReactNode; children: ReactNode }) {
  return (
    <div className="setting-row">
      <div className="setting-row-text">
        <div className="setting-label">{label}</div>
        {sublabel ? <div className="setting-sublabel">{sublabel}</div> : null}
      </div>
      <div className="setting-control">{children}</div>
    </div>
  );
}

export interface SwitchRowProps {
  label: string;
  sublabel?: ReactNode;
  checked: boolean;
  busy?: boolean;
  disabled?: boolean;
  onChange: (checked: boolean) => void;
  children?: ReactNode;
}

/** A label around a hidden checkbox and a drawn switch, so a click anywhere on the row toggles it. */
export function SwitchRow({ label, sublabel, checked, busy = false, disabled = false, onChange, children }: SwitchRowProps) {
  return (
    <div className="setting-row-block">
      <label className={disabled ? "setting-row setting-row--switch is-disabled" : "setting-row setting-row--switch"}>
        <span className="setting-row-text">
          <span className="setting-label">{label}</span>
          {sublabel ? <span className="setting-sublabel">{sublabel}</span> : null}
        </span>
        <span className={busy ? "setting-switch is-busy" : "setting-switch"}>
          <input
            type="checkbox"
            className="visually-hidden"
            checked={checked}
            disabled={disabled}
            aria-label={label}
            onChange={(event) => {
              if (!busy) onChange(event.target.checked);
            }}
          />
          <span className="setting-switch-track" aria-hidden="true">
            <span className="setting-switch-knob" />
          </span>
        </span>
      </label>
      {children}
    </div>
  );
}

export function SelectRow<T extends string>({
  label,
  sublabel,
  value,
  options,
  onChange,
}: {
  label: string;
  sublabel?: string;
  value: T;
  options: ReadonlyArray<readonly [T, string]>;
  onChange: (value: T) => void;
}) {
  return (
    <SettingRow label={label} sublabel={sublabel}>
      <span className="setting-select-wrap">
        <select className="setting-select" aria-label={label} value={value} onChange={(event) => onChange(event.target.value as T)}>
          {options.map(([v, text]) => (
            <option key={v} value={v}>
              {text}
            </option>
          ))}
        </select>
      </span>
    </SettingRow>
  );
}
