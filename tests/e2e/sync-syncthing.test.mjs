// Two instances, each on its own container folder, with two Syncthing engines on loopback
// keeping the folders in step: saves, conflicts and order changes travel through a real sync
// engine, with its own timing, temporary files and conflict-copy names.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { invoke, valueOf, waitFor } from "./harness.mjs";
import { eventsOf, launchSyncedInstance, makeContainer } from "./sync_helpers.mjs";
import { startSyncthingPair } from "./sync_syncthing.mjs";

// Every wait is bounded, and so is every test: the engines pass a change on within a few
// seconds, and the whole file stays under three minutes even when every test runs out of time.
const TRAVEL = { timeout: 20000, interval: 100 };
const TEST_LIMIT = { timeout: 30000 };

let containerA, containerB, pair, a, b;

before(async () => {
  containerA = makeContainer();
  containerB = makeContainer();
  pair = await startSyncthingPair(containerA, containerB);
  a = await launchSyncedInstance(containerA);
  await pair.settled("A's vault to reach B's folder");
  b = await launchSyncedInstance(containerB);
  await pair.settled("both vaults to agree");
}, { timeout: 45000 });

after(async () => {
  try {
    await a?.quit();
    await b?.quit();
  } finally {
    await pair?.stop();
    for (const dir of [containerA, containerB]) if (dir) rmSync(dir, { recursive: true, force: true });
  }
}, { timeout: 20000 });

const notesOf = (container) => join(container, "Documents", "velmor_pages");
const orderOf = (container) => join(container, "Documents", ".app", "page-order.json");

function titleDoc(text) {
  return { type: "doc", content: [{ type: "title", content: [{ type: "text", text }] }] };
}

async function titles(app) {
  return valueOf(await invoke(app.driver, "list_pages")).pages.map((p) => p.title);
}

async function readTitle(app, id) {
  return valueOf(await invoke(app.driver, "read_page", { id })).page.title;
}

/** Saves a new text over the page as the editor would, from the file's current tag. */
async function saveTitle(app, id, title) {
  const current = valueOf(await invoke(app.driver, "read_page", { id }));
  const page = { ...current.page, title, content: titleDoc(title) };
  return valueOf(await invoke(app.driver, "write_page", { req: { page, expectedEtag: current.etag } }));
}

/** Runs `change` while B's side of the folder is held, so that A and B change the same files. */
async function whileApart(changeInA, changeInB) {
  await pair.pauseFolder(pair.b);
  try {
    await changeInA();
    // A's engine takes in A's change before B changes the same file later.
    await pair.a.scan();
    await new Promise((r) => setTimeout(r, 50));
    await changeInB();
  } finally {
    await pair.resumeFolder(pair.b);
  }
}

function withEngineLogs(run) {
  return async () => {
    try {
      await run();
    } catch (error) {
      error.message += `\n${pair.logs()}`;
      throw error;
    }
  };
}

test(
  "a page saved in one instance reaches the other as an update and in its list",
  TEST_LIMIT,
  withEngineLogs(async () => {
    const created = valueOf(await invoke(a.driver, "create_page", { title: "From A" }));
    const id = created.page.id;
    await saveTitle(a, id, "Written in A");
    const update = await waitFor(
      async () => (await eventsOf(b, "icloud-sync-update")).find((u) => u.path.endsWith(`${id}.json`)),
      "the update in B",
      TRAVEL,
    );
    assert.match(update.eventType, /created|modified/);
    assert.equal(typeof update.mtime, "number");
    assert.ok(update.path.startsWith(notesOf(containerB)), "the event names B's own copy");
    await waitFor(async () => (await titles(b)).includes("Written in A"), "the page in B's list", TRAVEL);
    await pair.settled();
    const own = (await eventsOf(a, "icloud-sync-update")).filter((u) => u.path.endsWith(`${id}.json`));
    assert.equal(own.length, 0, "A's own save is not echoed to A");
  }),
);

for (const keepOther of [false, true]) {
  test(
    `a page edited on both machines gives a conflict that resolves keeping ${keepOther ? "the other" : "this"} text`,
    TEST_LIMIT,
    withEngineLogs(async () => {
      const created = valueOf(await invoke(b.driver, "create_page", { title: `Both ${keepOther}` }));
      const id = created.page.id;
      await waitFor(() => existsSync(join(notesOf(containerA), `${id}.json`)), "the page in A's folder", TRAVEL);
      await pair.settled();

      // A's edit is the older one, so the engine keeps it as the conflict copy.
      await whileApart(
        () => saveTitle(a, id, `Theirs ${keepOther}`),
        () => saveTitle(b, id, `Mine ${keepOther}`),
      );
      const conflict = await waitFor(
        async () => (await eventsOf(b, "icloud-conflict-detected")).find((c) => c.noteId === id && existsSync(c.conflictPath)),
        "the conflict in B",
        TRAVEL,
      );
      assert.equal(conflict.currentPath, join(notesOf(containerB), `${id}.json`));
      assert.match(conflict.conflictPath, new RegExp(`/${id}\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}\\.json$`));
      assert.equal(JSON.parse(readFileSync(conflict.conflictPath, "utf8")).title, `Theirs ${keepOther}`);
      await waitFor(
        async () => (await eventsOf(a, "icloud-conflict-detected")).some((c) => c.noteId === id),
        "the conflict in A",
        TRAVEL,
      );

      valueOf(
        await invoke(b.driver, "resolve_icloud_conflict", {
          noteId: id,
          conflictPath: conflict.conflictPath,
          keepOtherVersion: keepOther,
        }),
      );
      const kept = keepOther ? `Theirs ${keepOther}` : `Mine ${keepOther}`;
      assert.equal(await readTitle(b, id), kept);
      if (keepOther) {
        const versions = valueOf(await invoke(b.driver, "list_page_versions", { id }));
        assert.ok(versions.length >= 1, "the replaced text is kept among the versions");
      }
      // The choice travels back: the copy leaves A's folder too, and A reads the kept text.
      const onlyCanonical = (container) => readdirSync(notesOf(container)).filter((n) => n.includes(id));
      await waitFor(
        async () =>
          onlyCanonical(containerA).length === 1 && onlyCanonical(containerB).length === 1 && (await readTitle(a, id)) === kept,
        "the resolution in A",
        TRAVEL,
      );
      await pair.settled();
      assert.deepEqual(onlyCanonical(containerA), [`${id}.json`]);
      assert.deepEqual(onlyCanonical(containerB), [`${id}.json`]);
    }),
  );
}

test(
  "an order change in one instance reaches the other",
  TEST_LIMIT,
  withEngineLogs(async () => {
    await pair.settled();
    const listed = valueOf(await invoke(a.driver, "list_pages"));
    assert.ok(listed.order.root.length >= 3, "enough pages to reorder");
    const reversed = [...listed.order.root].reverse();
    valueOf(await invoke(a.driver, "write_page_order", { order: { root: reversed, folders: {} } }));
    await waitFor(
      async () => (await eventsOf(b, "icloud-sync-update")).find((u) => u.path.endsWith("page-order.json")),
      "the order update in B",
      TRAVEL,
    );
    await waitFor(
      async () => JSON.stringify(valueOf(await invoke(b.driver, "read_page_order")).root) === JSON.stringify(reversed),
      "B to read A's order",
      TRAVEL,
    );
    await pair.settled();

    // Both machines change the order: the engine's copy is merged into the one file on both,
    // the newer order wins, and no copy is left behind.
    const rotated = [...reversed.slice(1), reversed[0]];
    const swapped = [reversed[1], reversed[0], ...reversed.slice(2)];
    await whileApart(
      () => invoke(a.driver, "write_page_order", { order: { root: swapped, folders: {} } }).then(valueOf),
      () => invoke(b.driver, "write_page_order", { order: { root: rotated, folders: {} } }).then(valueOf),
    );
    const orderCopies = (container) =>
      readdirSync(join(container, "Documents", ".app")).filter((n) => n.startsWith("page-order") && n !== "page-order.json");
    const rootOf = (container) => JSON.parse(readFileSync(orderOf(container), "utf8")).root;
    await waitFor(
      async () => {
        await pair.settled("the engines to settle after the order conflict");
        return (
          orderCopies(containerA).length === 0 &&
          orderCopies(containerB).length === 0 &&
          JSON.stringify(rootOf(containerA)) === JSON.stringify(rotated) &&
          JSON.stringify(rootOf(containerB)) === JSON.stringify(rotated)
        );
      },
      "one merged order on both machines",
      { timeout: 20000, interval: 500 },
    );
    const seen = [...(await pair.a.changedPaths()), ...(await pair.b.changedPaths())];
    assert.ok(
      seen.some((path) => /page-order\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7}\.json$/.test(path)),
      `the engines made an order conflict copy (saw ${JSON.stringify([...new Set(seen)])})`,
    );
    assert.deepEqual(valueOf(await invoke(a.driver, "read_page_order")).root, rotated);
    assert.deepEqual(valueOf(await invoke(b.driver, "read_page_order")).root, rotated);
  }),
);
