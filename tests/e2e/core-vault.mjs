// Generated vaults for the workspace tests and benchmarks: N pages of a few paragraphs each,
// written straight into the default vault of a launch's home folder.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export function pageId(n) {
  return `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
}

export function pageFile(n, { title = `Note ${n}`, paragraphs = 3, folderId = null } = {}) {
  const time = new Date(Date.UTC(2025, 0, 1) + n * 60_000).toISOString().replace(".000Z", "+00:00");
  const content = [{ type: "title", content: [{ type: "text", text: title }] }];
  for (let p = 0; p < paragraphs; p++) {
    content.push({ type: "paragraph", content: [{ type: "text", text: `Paragraph ${p} of note ${n}: plans, lists and the odd idea worth keeping.` }] });
  }
  return { schemaVersion: 1, id: pageId(n), title, folderId, createdAt: time, updatedAt: time, content: { type: "doc", content } };
}

/** The default vault's page folder inside a launch home (created). */
export function vaultPagesDir(home) {
  const dir = join(home, "data", "com.velmor.app", "vault", "velmor_pages");
  mkdirSync(dir, { recursive: true });
  return dir;
}

export function writeVault(home, count, options = {}) {
  const dir = vaultPagesDir(home);
  for (let n = 1; n <= count; n++) {
    writeFileSync(join(dir, `${pageId(n)}.json`), JSON.stringify(pageFile(n, options), null, 2));
  }
  return dir;
}

/** Marks onboarding as done, so the workspace opens without its first-run dialog. */
export function markOnboarded(home) {
  const dir = join(home, "data", "com.velmor.app");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "onboarding.json"), JSON.stringify({ completedAt: "2025-01-01T00:00:00Z" }, null, 2));
}

/**
 * Trashed pages (ids after the active ones, listed in the trash order) and, for the first
 * `versioned` active pages, `versionsEach` version files holding the page's text: the rest of
 * what a start-up reads. Answers the directories written, for a raw read of the same files.
 */
export function writeTrashAndVersions(home, { active, trashed = 0, versioned = 0, versionsEach = 20 }) {
  const data = join(home, "data", "com.velmor.app");
  const app = join(data, "vault", ".app");
  const trashDir = join(app, "trash");
  mkdirSync(trashDir, { recursive: true });
  const order = [];
  for (let n = active + 1; n <= active + trashed; n++) {
    writeFileSync(join(trashDir, `${pageId(n)}.json`), JSON.stringify(pageFile(n), null, 2));
    order.push(pageId(n));
  }
  if (trashed > 0) writeFileSync(join(app, "trash-order.json"), JSON.stringify(order, null, 2));
  const versionDirs = [];
  for (let n = 1; n <= Math.min(versioned, active); n++) {
    const dir = join(data, "versions", pageId(n));
    mkdirSync(dir, { recursive: true });
    const text = JSON.stringify(pageFile(n), null, 2);
    for (let v = 0; v < versionsEach; v++) {
      const uuid = `00000000-0000-4000-9000-${String(n * 100 + v).padStart(12, "0")}`;
      writeFileSync(join(dir, `${1704067200000 + v * 60000}-${uuid}.json`), text);
    }
    versionDirs.push(dir);
  }
  return { trashDir, versionDirs };
}
