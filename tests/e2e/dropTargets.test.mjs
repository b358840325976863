// Dragging a note in the real program: the insertion line drawn under a folder's last note is
// where the note goes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { invoke, launchVelmor, valueOf, waitFor, takeScreenshot } from "./harness.mjs";

const SHOTS = process.env.VELMOR_SCREENSHOTS;

describe("drop targets", () => {
  let app;
  let d;
  let vault;
  before(async () => {
    app = await launchVelmor();
    d = app.driver;
    await d.manage().window().setRect({ width: 1100, height: 760 });
    vault = valueOf(await invoke(d, "init_default_vault")).vaultRoot;
    valueOf(await invoke(d, "complete_onboarding"));
  });
  after(async () => {
    await app?.quit();
  });

  it("a top-level note dropped in the gap under the last folder's last note stays at the top level, where the line was drawn", async () => {
    const folder = valueOf(await invoke(d, "create_folder", { name: "Work" }));
    const inside = valueOf(await invoke(d, "create_page", { title: "Inside", folderId: folder.id })).page;
    const alpha = valueOf(await invoke(d, "create_page", { title: "Alpha" })).page;
    const beta = valueOf(await invoke(d, "create_page", { title: "Beta" })).page;
    valueOf(await invoke(d, "write_page_order", { order: { root: [alpha.id, beta.id], folders: { [folder.id]: [inside.id] } } }));
    await d.navigate().refresh();
    await waitFor(async () => (await d.findElements(By.css(`[data-page-drag-id="${beta.id}"]`))).length > 0, "the rows");
    if (!(await d.findElements(By.css(".folder-row--expanded"))).length) await (await d.findElement(By.css(".folder-row"))).click();
    const insideRow = await waitFor(async () => (await d.findElements(By.css(`[data-page-drag-id="${inside.id}"]`)))[0], "the folder's note");
    const gap = await insideRow.getRect();
    const betaRow = await d.findElement(By.css(`[data-page-drag-id="${beta.id}"]`));

    await d.actions({ async: true }).move({ origin: betaRow }).press().move({ origin: betaRow, x: 0, y: 10 }).perform();
    await waitFor(async () => (await d.findElements(By.css(".drop-slot"))).length > 0, "the drag to start");
    // Well inside the folder's indent, right on the line between its last note and the top level.
    await d.actions({ async: true }).move({ x: Math.round(gap.x + gap.width / 2), y: Math.round(gap.y + gap.height - 1), duration: 200 }).perform();
    const line = await waitFor(
      () => d.executeScript(`const s = document.querySelector(".drop-slot--active"); if (!s) return null;
        const r = s.getBoundingClientRect(); const top = document.querySelector('.drop-slot[data-drop-slot="slot:root:1"]').getBoundingClientRect();
        return { id: s.dataset.dropSlot, left: r.left, width: r.width, topLevelLeft: top.left, topLevelWidth: top.width };`),
      "an insertion line",
    );
    if (SHOTS) writeFileSync(join(SHOTS, "drop-gap-under-folder.png"), await takeScreenshot(d), "base64");
    assert.equal(line.id, "slot:root:0");
    assert.deepEqual([line.left, line.width], [line.topLevelLeft, line.topLevelWidth], "drawn at the top level's width");
    await d.actions({ async: true }).release().perform();

    await waitFor(() => JSON.parse(readFileSync(join(vault, ".app", "page-order.json"), "utf8")).root[0] === beta.id, "Beta first at the top level");
    const order = JSON.parse(readFileSync(join(vault, ".app", "page-order.json"), "utf8"));
    assert.deepEqual(order.root, [beta.id, alpha.id]);
    assert.deepEqual(order.folders[folder.id], [inside.id]);
    assert.equal(JSON.parse(readFileSync(join(vault, "velmor_pages", `${beta.id}.json`), "utf8")).folderId ?? null, null);
  });
});
