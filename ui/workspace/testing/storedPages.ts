// Page files as the vault stores them, and their list summaries, for tests of the whole workspace.
export const doc = (title: string, body: string) => ({
  type: "doc",
  content: [
    { type: "title", content: [{ type: "text", text: title }] },
    { type: "paragraph", content: [{ type: "text", text: body }] },
  ],
});

export const stored = (id: string, title: string, body = "Body", content: unknown = doc(title, body)) => ({
  schemaVersion: 1,
  id,
  title,
  folderId: null as string | null,
  createdAt: "2024-01-01T00:00:00Z",
  updatedAt: "2024-01-01T00:00:00Z",
  content,
});

export const summary = (page: ReturnType<typeof stored>) => ({
  id: page.id,
  title: page.title,
  folderId: page.folderId,
  createdAt: page.createdAt,
  updatedAt: page.updatedAt,
});
