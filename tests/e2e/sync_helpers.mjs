// Two Velmor instances sharing one cloud container folder, and a stand-in for the sync client
// and the other machine that acts on that folder directly.
import { copyFileSync, existsSync, mkdtempSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inPage, invoke, launchVelmor, valueOf, waitFor } from "./harness.mjs";

export function makeContainer() {
  return mkdtempSync(join(tmpdir(), "velmor-cloud-"));
}

/** Launches an instance on the container, lets it start, records its events and turns sync on. */
export async function launchSyncedInstance(container) {
  const app = await launchVelmor({ env: { VELMOR_CLOUD_CONTAINER: container } });
  await inPage(
    app.driver,
    `window.__syncEvents = [];
     window.__VELMOR__.subscribe((event, payload) => window.__syncEvents.push({ event, payload }));
     done(true);`,
  );
  valueOf(await invoke(app.driver, "init_default_vault"));
  valueOf(await invoke(app.driver, "enable_icloud_sync"));
  await waitFor(async () => {
    const status = valueOf(await invoke(app.driver, "get_icloud_sync_operation_status"));
    return !status.busy && status.phase === "done";
  }, "sync to be turned on");
  return app;
}

export async function eventsOf(app, name) {
  const all = await app.driver.executeScript("return window.__syncEvents || []");
  return all.filter((e) => e.event === name).map((e) => e.payload);
}

export function pageJson(id, title, updatedAt = new Date().toISOString()) {
  const content = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: title }] }] };
  return { schemaVersion: 1, id, title, folderId: null, createdAt: updatedAt, updatedAt, content };
}

/** The sync client and the other machine, acting on the shared container's vault. */
export class OtherMachine {
  constructor(container) {
    this.vault = join(container, "Documents");
  }
  note(id) {
    return join(this.vault, "velmor_pages", `${id}.json`);
  }
  writeNote(id, title) {
    writeFileSync(this.note(id), JSON.stringify(pageJson(id, title), null, 2));
  }
  /** The copy a sync client keeps when both machines changed a note. */
  conflictCopy(id, title, style = "numbered") {
    const name = {
      numbered: `${id} 2.json`,
      parenthesised: `${id} (conflict).json`,
      syncthing: `${id}.sync-conflict-20261215-101010-ABCDEFG.json`,
    }[style];
    const path = join(this.vault, "velmor_pages", name);
    writeFileSync(path, JSON.stringify(pageJson(id, title), null, 2));
    return path;
  }
  removeNote(id) {
    rmSync(this.note(id), { force: true });
  }
  copyOrderAside(name) {
    copyFileSync(join(this.vault, ".app", "page-order.json"), join(this.vault, ".app", name));
  }
  appNames() {
    return readdirSync(join(this.vault, ".app"));
  }
  notes() {
    return readdirSync(join(this.vault, "velmor_pages"));
  }
  takeAway() {
    renameSync(this.vault, `${this.vault}.away`);
  }
  bringBack() {
    if (existsSync(`${this.vault}.away`)) renameSync(`${this.vault}.away`, this.vault);
  }
}
