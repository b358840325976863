// The first run in the real program: the welcome dialog blocks the workspace until it is
// walked through, records that it is done, and does not come back at the next launch.
import { after, describe, it } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { invoke, launchVelmor, valueOf, waitFor } from "./harness.mjs";

describe("first run", () => {
  let app;
  after(async () => {
    await app?.quit();
  });

  const press = (label) =>
    app.driver.executeScript(
      `const button = [...document.querySelectorAll(".onboarding-panel button")].find((b) => b.textContent === arguments[0]);
       if (button) button.click();
       return Boolean(button);`,
      label,
    );
  const heading = () => app.driver.executeScript(`return document.querySelector("#onboarding-heading")?.textContent ?? null`);

  it("walks through the welcome dialog, then the workspace takes a new note", async () => {
    app = await launchVelmor();
    await waitFor(async () => (await heading()) === "velmor", "the welcome screen");
    const blocked = await app.driver.executeScript(
      `const create = [...document.querySelectorAll("button")].find((b) => b.textContent.includes("Create a new note"));
       return Boolean(create) && create.disabled && document.querySelector(".sidebar-icon-plain--new").disabled;`,
    );
    assert.equal(blocked, true, "the sidebar waits for the dialog");
    for (const [label, next] of [["Continue", "Import existing notes"], ["skip", "A few things to know"], ["Continue", "You're all set."]]) {
      assert.equal(await press(label), true, label);
      await waitFor(async () => (await heading()) === next, next);
    }
    await press("Start writing");
    await waitFor(() => app.driver.executeScript(`return !document.querySelector(".onboarding-overlay")`), "the dialog closed");
    assert.ok(existsSync(join(app.dataDir, "onboarding.json")));
    await app.driver.executeScript(
      `[...document.querySelectorAll("button")].find((b) => b.textContent.includes("Create a new note")).click()`,
    );
    await waitFor(async () => valueOf(await invoke(app.driver, "list_pages")).pages.length === 1, "the new note");
  });

  it("does not greet again at the next launch", async () => {
    const { home } = app;
    await app.quit({ keepHome: true });
    app = await launchVelmor({ home });
    await waitFor(() => app.driver.executeScript(`return Boolean(document.querySelector(".page-list .page-row"))`), "the workspace");
    assert.equal(await heading(), null);
  });
});
