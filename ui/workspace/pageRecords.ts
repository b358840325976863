// The page records the native commands read and write.

export interface PageFile {
  schemaVersion: number;
  id: string;
  title: string;
  folderId: string | null;
  createdAt: string;
  updatedAt: string;
  layout?: { width?: string | null } | null;
  content: unknown;
}

export interface ReadPageResponse {
  page: PageFile;
  etag: string;
}

export interface WritePageResponse {
  etag: string;
  updatedAt: string;
}

export function errorMessage(reason: unknown): string {
  if (reason && typeof reason === "object" && typeof (reason as { message?: unknown }).message === "string") {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

/** The title the editor's document carries: the first text run of its first node, if any. */
export function titleOfDocument(doc: Record<string, unknown>, current: string): string {
  const first = (doc.content as Array<Record<string, unknown>> | undefined)?.[0];
  const run = (first?.content as Array<Record<string, unknown>> | undefined)?.[0];
  return typeof run?.text === "string" ? run.text : current;
}
