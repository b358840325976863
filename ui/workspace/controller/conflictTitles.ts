import { DEFAULT_TITLE } from "../settings/constants";

const CONFLICT_SUFFIX = /\s*\(conflict copy(?: \d+)?\)$/i;
const NUMBER_SUFFIX = /\s*\(\d+\)$/;

export function conflictCopyBaseTitle(title: string): string {
  const trimmed = title.trim();
  if (!trimmed) return DEFAULT_TITLE;
  const base = trimmed.replace(CONFLICT_SUFFIX, "").trim().replace(NUMBER_SUFFIX, "").trim();
  return base || DEFAULT_TITLE;
}

export function nextConflictCopyTitle(title: string, taken: ReadonlySet<string>): string {
  const base = conflictCopyBaseTitle(title);
  const first = `${base} (conflict copy)`;
  if (!taken.has(first)) return first;
  for (let n = 2; ; n++) {
    const candidate = `${base} (conflict copy ${n})`;
    if (!taken.has(candidate)) return candidate;
  }
}
