// Two instances with their own data folders share one cloud container: saves, conflicts and
// order changes made in one reach the other through the change watcher.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, test } from "node:test";
import { invoke, valueOf, waitFor } from "./harness.mjs";
import { OtherMachine, eventsOf, launchSyncedInstance, makeContainer } from "./sync_helpers.mjs";

let container, a, b, other;

before(async () => {
  container = makeContainer();
  a = await launchSyncedInstance(container);
  b = await launchSyncedInstance(container);
  other = new OtherMachine(container);
});

after(async () => {
  await a?.quit();
  await b?.quit();
  rmSync(container, { recursive: true, force: true });
});

async function titles(app) {
  const listed = valueOf(await invoke(app.driver, "list_pages"));
  return listed.pages.map((p) => p.title);
}

test("a page saved in one instance reaches the other as an update and in its list", async () => {
  const created = valueOf(await invoke(a.driver, "create_page", { title: "From A" }));
  const id = created.page.id;
  const page = { ...created.page, title: "Written in A" };
  page.content = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "Written in A" }] }] };
  valueOf(await invoke(a.driver, "write_page", { req: { page, expectedEtag: created.etag } }));
  const update = await waitFor(async () => {
    const updates = await eventsOf(b, "icloud-sync-update");
    return updates.find((u) => u.path.endsWith(`${id}.json`));
  }, "the update in B");
  assert.match(update.eventType, /created|modified/);
  assert.equal(typeof update.mtime, "number");
  assert.ok((await titles(b)).includes("Written in A"));
  const own = await eventsOf(a, "icloud-sync-update");
  assert.equal(own.filter((u) => u.path.endsWith(`${id}.json`)).length, 0, "A's own save is not echoed to A");
});

for (const keepOther of [false, true]) {
  test(`a page edited on both machines gives a conflict that resolves keeping ${keepOther ? "the other" : "this"} text`, async () => {
    const created = valueOf(await invoke(b.driver, "create_page", { title: `Both ${keepOther}` }));
    const id = created.page.id;
    const mine = { ...created.page, title: "Mine" };
    mine.content = { type: "doc", content: [{ type: "title", content: [{ type: "text", text: "Mine" }] }] };
    valueOf(await invoke(b.driver, "write_page", { req: { page: mine, expectedEtag: created.etag } }));
    const copy = other.conflictCopy(id, "Theirs", keepOther ? "syncthing" : "parenthesised");
    const conflict = await waitFor(async () => {
      const found = await eventsOf(b, "icloud-conflict-detected");
      return found.find((c) => c.conflictPath === copy);
    }, "the conflict in B");
    assert.equal(conflict.noteId, id);
    assert.equal(conflict.currentPath, other.note(id));
    valueOf(await invoke(b.driver, "resolve_icloud_conflict", { noteId: id, conflictPath: copy, keepOtherVersion: keepOther }));
    const kept = valueOf(await invoke(b.driver, "read_page", { id })).page.title;
    assert.equal(kept, keepOther ? "Theirs" : "Mine");
    assert.ok(!other.notes().some((n) => n.includes(id) && n !== `${id}.json`), "the copy is gone");
    if (keepOther) {
      const versions = valueOf(await invoke(b.driver, "list_page_versions", { id }));
      assert.ok(versions.length >= 1, "the replaced text is kept among the versions");
    }
  });
}

test("an order change in one instance reaches the other", async () => {
  const listed = valueOf(await invoke(a.driver, "list_pages"));
  const reversed = [...listed.order.root].reverse();
  valueOf(await invoke(a.driver, "write_page_order", { order: { root: reversed, folders: {} } }));
  await waitFor(async () => {
    const updates = await eventsOf(b, "icloud-sync-update");
    return updates.find((u) => u.path.endsWith("page-order.json"));
  }, "the order update in B");
  const seen = valueOf(await invoke(b.driver, "read_page_order"));
  assert.deepEqual(seen.root, reversed);

  // Both machines changed the order: the client's copy is merged into the one file.
  other.copyOrderAside("page-order 2.json");
  await waitFor(() => !other.appNames().includes("page-order 2.json"), "the order copy to be merged");
  assert.deepEqual(valueOf(await invoke(b.driver, "read_page_order")).root, reversed);
});
