// Texts of the dialogs that depend on their content; kept apart so they can be checked as tables.

export type TrashPurgeTarget = { kind: "all" } | { kind: "single"; entity: "page" | "folder"; id: string };

export interface NamedFolder {
  id: string;
  name: string;
}

export interface TitledPage {
  id: string;
  title: string;
}

export interface PurgeTexts {
  title: string;
  description: string;
  confirmLabel: string;
}

export function itemCountText(count: number): string {
  return `${count} ${count === 1 ? "item" : "items"}`;
}

export function trashPurgeTexts(
  target: TrashPurgeTarget,
  trashedFolders: readonly NamedFolder[],
  trashedPages: readonly TitledPage[],
  defaultTitle = "Untitled",
): PurgeTexts {
  if (target.kind === "all") {
    const count = trashedFolders.length + trashedPages.length;
    return {
      title: "Empty trash?",
      description: `${itemCountText(count)} will be permanently deleted. This action cannot be undone.`,
      confirmLabel: "Empty",
    };
  }
  const name =
    target.entity === "folder"
      ? trashedFolders.find((folder) => folder.id === target.id)?.name ?? "Folder"
      : trashedPages.find((page) => page.id === target.id)?.title || defaultTitle;
  return { title: `Delete "${name}"?`, description: "This action cannot be undone.", confirmLabel: "Delete" };
}

/** The meta line of an image-health issue: reason, then the asset it names. */
export function imageIssueMetaText(reasonLabel: string, assetId: string | null | undefined, ext: string | null | undefined): string {
  const asset = assetId ? `${assetId}.${ext || "?"}` : "(missing asset id)";
  return `${reasonLabel} · ${asset}`;
}
