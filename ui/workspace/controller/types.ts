// Records the workspace controller holds.
import type { PageWidth } from "../settings/appSettings";

export interface PageLayout {
  width?: PageWidth | string | null;
  [key: string]: unknown;
}

/** A page as stored (and, when open, with its content normalised). */
export interface PageFile {
  schemaVersion: number;
  id: string;
  title: string;
  folderId: string | null;
  createdAt: string;
  updatedAt: string;
  layout?: PageLayout | null;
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

export type PageSource = "active" | "trash";
export type SaveStatus = "saved" | "saving" | "error";
export type SaveMode = "auto" | "manual";

export interface SaveConflict {
  pageId: string;
  pageTitle: string;
  folderId: string | null;
  currentEtag: string | null;
  message: string;
  draftPage: PageFile;
}

export interface PageSavedPayload {
  pageId: string;
  etag: string;
  sourceWindowLabel: string;
}
