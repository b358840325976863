// write_image_bytes with a 20 MB image, end to end through the real program: the page builds the
// array of byte values, the bridge carries it as JSON, the host parses it and the store writes it.
// Reference in the same run: import_image_paths of the same bytes from a file (the same store work
// without the transport). Prints both times and the ratio.
//
//   cd tests/e2e && NO_AT_BRIDGE=1 xvfb-run -a dbus-run-session -- node ../../bench/images/write_bytes_bench.mjs [MB] [rounds]
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inPage, invoke, launchVelmor, valueOf } from "../../tests/e2e/harness.mjs";

const megabytes = Number(process.argv[2] ?? 20);
const rounds = Number(process.argv[3] ?? 3);
const dir = mkdtempSync(join(tmpdir(), "velmor-bytes-bench-"));
const app = await launchVelmor();
try {
  valueOf(await invoke(app.driver, "init_default_vault"));
  // The byte array is large: a call takes far longer than the harness's usual script limit.
  await app.driver.manage().setTimeouts({ script: 600000 });
  const transport = [];
  const reference = [];
  for (let round = 0; round < rounds; round++) {
    // Fresh bytes each round so that neither path meets a stored copy.
    const bytes = randomBytes(megabytes * 1024 * 1024);
    bytes[0] = 0xff;
    const file = join(dir, `image${round}.jpg`);
    writeFileSync(file, bytes);
    const t0 = performance.now();
    valueOf(await invoke(app.driver, "import_image_paths", { paths: [file] }));
    reference.push(performance.now() - t0);

    const timing = await inPage(
      app.driver,
      `const data = new Uint8Array(args[0]);
       for (let i = 0; i < data.length; i += 65536) crypto.getRandomValues(data.subarray(i, i + 65536));
       data[0] = 0xff;
       const t0 = performance.now();
       const list = Array.from(data);
       const built = performance.now();
       const reply = await window.__VELMOR__.post({ kind: "invoke", command: "write_image_bytes",
                                                    args: { bytes: list, mime: "image/jpeg", sourceName: "big.jpg" } });
       done({ ok: reply.ok, build: built - t0, total: performance.now() - t0 });`,
      bytes.length,
    );
    if (!timing.ok) throw new Error("write_image_bytes failed");
    transport.push(timing.total);
    console.log(`round ${round + 1}: write_image_bytes ${timing.total.toFixed(0)} ms (array built in ${timing.build.toFixed(0)} ms), import_image_paths ${reference[round].toFixed(0)} ms`);
  }
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const t = median(transport);
  const r = median(reference);
  console.log(`write_image_bytes ${megabytes} MB: ${t.toFixed(0)} ms   import_image_paths: ${r.toFixed(0)} ms   ratio ${(t / r).toFixed(1)}`);
} finally {
  await app.quit();
  rmSync(dir, { recursive: true, force: true });
}
