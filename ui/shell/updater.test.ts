// @vitest-environment happy-dom
import { afterEach, expect, test } from "vitest";
import { installFakeBridge, type FakeBridge } from "../workspace/testing/fakeBridge";
import { check, type DownloadEvent } from "./updater";

let bridge: FakeBridge | null = null;
afterEach(() => bridge?.uninstall());

test("check answers null when nothing is newer", async () => {
  bridge = installFakeBridge({ check_for_update: () => null });
  expect(await check()).toBeNull();
});

test("the update installs by its handle, relaying the host's progress events, and releases by it", async () => {
  bridge = installFakeBridge({
    check_for_update: () => ({ handle: 7, version: "0.4.0", currentVersion: "0.3.0", notes: "" }),
    download_and_install_update: () => {
      bridge!.deliver("updater-progress", { event: "Started", contentLength: 20 });
      bridge!.deliver("updater-progress", { event: "Progress", chunkLength: 20 });
      bridge!.deliver("updater-progress", { event: "Finished" });
      return { version: "0.4.0" };
    },
    release_update: () => null,
  });
  const update = await check();
  expect(update?.version).toBe("0.4.0");
  const events: DownloadEvent[] = [];
  await update!.downloadAndInstall((e) => events.push(e));
  expect(events).toEqual([
    { event: "Started", data: { contentLength: 20 } },
    { event: "Progress", data: { chunkLength: 20 } },
    { event: "Finished", data: {} },
  ]);
  expect(bridge.callsOf("download_and_install_update")).toEqual([{ handle: 7 }]);
  // Events after the install are not relayed any more.
  bridge.deliver("updater-progress", { event: "Progress", chunkLength: 1 });
  expect(events).toHaveLength(3);
  await update!.close();
  expect(bridge.callsOf("release_update")).toEqual([{ handle: 7 }]);
});

test("a failed install rejects with the host's error", async () => {
  bridge = installFakeBridge({
    check_for_update: () => ({ handle: 1, version: "0.4.0" }),
    download_and_install_update: () => {
      throw { code: "UpdateSignature", message: "The update's signature does not match the downloaded file" };
    },
  });
  const update = await check();
  await expect(update!.downloadAndInstall()).rejects.toMatchObject({ code: "UpdateSignature" });
});
