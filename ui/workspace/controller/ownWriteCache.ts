// The window's own recent page writes, so a change report for a file this window just wrote
// is recognised as its own echo. One map per window, shared by every writer in it.
import { OWN_WRITE_TTL_MS } from "../settings/constants";

interface OwnWrite {
  content: string;
  updatedAt: string;
  timestamp: number;
}

const entries = new Map<string, OwnWrite>();

function prune(now: number): void {
  for (const [id, entry] of entries) if (now - entry.timestamp > OWN_WRITE_TTL_MS) entries.delete(id);
}

export function recordOwnWrite(page: { id: string; updatedAt: string }, now: number = Date.now()): void {
  prune(now);
  entries.set(page.id, { content: JSON.stringify(page), updatedAt: page.updatedAt, timestamp: now });
}

export function hasOwnWrite(pageId: string, now: number = Date.now()): boolean {
  prune(now);
  return entries.has(pageId);
}

/** True once for the exact text that was written; the entry is then used up. */
export function consumeOwnWriteMatch(pageId: string, jsonText: string, now: number = Date.now()): boolean {
  prune(now);
  const entry = entries.get(pageId);
  if (!entry || entry.content !== jsonText) return false;
  entries.delete(pageId);
  return true;
}

function compareTimes(a: string, b: string): number {
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  if (!Number.isNaN(ta) && !Number.isNaN(tb)) return ta - tb;
  return a < b ? -1 : a > b ? 1 : 0;
}

export function isOlderThanOwnWrite(pageId: string, page: { updatedAt: string }, now: number = Date.now()): boolean {
  prune(now);
  const entry = entries.get(pageId);
  return entry ? compareTimes(page.updatedAt, entry.updatedAt) < 0 : false;
}

/** For tests: forget every entry. */
export function clearOwnWrites(): void {
  entries.clear();
}
