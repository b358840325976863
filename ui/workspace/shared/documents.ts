// Patches of summary lists and documents, and the integrity issues' order and signature.
import { compareText } from "./collation";

export interface SummaryWithUpdatedAt {
  id: string;
  updatedAt: string;
}

/** The list with one entry's fields replaced, newest first. */
export function patchSummaryById<T extends SummaryWithUpdatedAt>(list: readonly T[], id: string, fields: Partial<T>): T[] {
  const patched = list.map((entry) => (entry.id === id ? { ...entry, ...fields } : entry));
  return patched.sort((a, b) => compareText(b.updatedAt, a.updatedAt));
}

type Node = { type?: unknown; content?: unknown; [key: string]: unknown };

function firstTitleNode(doc: unknown): Node | null {
  if (!doc || typeof doc !== "object") return null;
  const root = doc as Node;
  if (root.type !== "doc" || !Array.isArray(root.content)) return null;
  const first = root.content[0] as Node | undefined;
  return first && typeof first === "object" && first.type === "title" ? first : null;
}

export function setDocumentTitleText<T>(doc: T, text: string): T {
  const title = firstTitleNode(doc);
  if (!title) return doc;
  const root = doc as unknown as Node;
  const { content: _old, ...rest } = title;
  const nextTitle: Node = text === "" ? rest : { ...rest, content: [{ type: "text", text }] };
  return { ...root, content: [nextTitle, ...(root.content as unknown[]).slice(1)] } as T;
}

export function stripTitleNode<T>(doc: T): T {
  if (!firstTitleNode(doc)) return doc;
  const root = doc as unknown as Node;
  return { ...root, content: (root.content as unknown[]).slice(1) } as T;
}

export interface VaultIntegrityIssue {
  kind: string;
  path: string;
  message: string;
}

export function sortVaultIntegrityIssues(issues: readonly VaultIntegrityIssue[]): VaultIntegrityIssue[] {
  return [...issues].sort(
    (a, b) => compareText(a.path, b.path) || compareText(a.kind, b.kind) || compareText(a.message, b.message),
  );
}

export function vaultIntegritySignature(issues: readonly VaultIntegrityIssue[]): string {
  return issues.map((issue) => `${issue.kind}|${issue.path}|${issue.message}`).join("\n");
}
