// The font chooser: a trigger drawn in the chosen face and a list of the faces, each in its own.
import { Fragment, useLayoutEffect, useRef, useState } from "react";
import { ChevronDown } from "lucide-react";
import type { FontFamily } from "../settings/appSettings";

export const FONT_OPTIONS: ReadonlyArray<{ value: FontFamily; label: string; stack?: string }> = [
  { value: "default", label: "System default" },
  { value: "dm-sans", label: "DM Sans", stack: "'DM Sans', -apple-system, BlinkMacSystemFont, sans-serif" },
  { value: "ibm-plex-mono", label: "IBM Plex Mono", stack: "'IBM Plex Mono', ui-monospace, monospace" },
  { value: "lora", label: "Lora", stack: "'Lora', Georgia, serif" },
  { value: "newsreader", label: "Newsreader", stack: "'Newsreader', Georgia, serif" },
];

export interface FontSelectProps {
  value: string;
  onChange: (value: FontFamily) => void;
}

export function FontSelect({ value, onChange }: FontSelectProps) {
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const triggerRef = useRef<HTMLButtonElement | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);
  const selected = FONT_OPTIONS.find((option) => option.value === value) ?? FONT_OPTIONS[0];

  useLayoutEffect(() => {
    if (!open) {
      setPosition(null);
      return;
    }
    const trigger = triggerRef.current?.getBoundingClientRect();
    const menu = menuRef.current?.getBoundingClientRect();
    if (!trigger || !menu) return;
    setPosition({ left: Math.max(8, trigger.right - menu.width), top: trigger.bottom + 4 });
  }, [open]);

  useLayoutEffect(() => {
    if (!open) return;
    // Escape closes the list here and, carrying on to the window, the dialog too.
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && setOpen(false);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  const choose = (next: FontFamily) => {
    onChange(next);
    setOpen(false);
  };

  return (
    <>
      <button
        ref={triggerRef}
        type="button"
        className="setting-select font-select-trigger"
        aria-haspopup="listbox"
        aria-expanded={open}
        style={selected.stack ? { fontFamily: selected.stack } : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        <span>{selected.label}</span>
        <ChevronDown className="setting-select-chevron" size={13} strokeWidth={2} aria-hidden="true" />
      </button>
      {open ? (
        <div className="context-menu-overlay font-select-overlay" onMouseDown={() => setOpen(false)}>
          <div
            ref={menuRef}
            className="context-menu font-select-menu"
            role="listbox"
            aria-label="Font"
            style={position ? { left: position.left, top: position.top } : { visibility: "hidden", left: 0, top: 0 }}
            onMouseDown={(event) => event.stopPropagation()}
          >
            {FONT_OPTIONS.map((option, index) => (
              <Fragment key={option.value}>
                <button
                  type="button"
                  role="option"
                  aria-selected={option.value === selected.value}
                  className={option.value === selected.value ? "context-menu-item font-select-item is-selected" : "context-menu-item font-select-item"}
                  style={option.stack ? { fontFamily: option.stack } : undefined}
                  onClick={() => choose(option.value)}
                >
                  {option.label}
                </button>
                {index === 0 ? <div className="context-menu-divider" role="separator" /> : null}
              </Fragment>
            ))}
          </div>
        </div>
      ) : null}
    </>
  );
}
