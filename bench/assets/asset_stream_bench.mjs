// A 1 GiB image file loaded by the page through the asset scheme of the real program: the time
// to the image's load event and the peak resident memory of the program (which serves the file)
// and of its web processes, beside `cat file > /dev/null` on the same file.
// Run: cd tests/e2e && NO_AT_BRIDGE=1 xvfb-run -a dbus-run-session -- node ../../bench/assets/asset_stream_bench.mjs
import { execFileSync } from "node:child_process";
import { closeSync, openSync, readdirSync, readFileSync, ftruncateSync, writeSync } from "node:fs";
import { join } from "node:path";
import { inPage, invoke, launchVelmor, valueOf, velmorBinary } from "../../tests/e2e/harness.mjs";

const GiB = 1 << 30;
// A 1×1 PNG; the rest of the file is a sparse run of zeros after its end.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

const status = (pid, key) => {
  try {
    const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith(key));
    return line ? Number.parseInt(line.slice(key.length).trim(), 10) : 0;
  } catch {
    return 0;
  }
};
const parentOf = (pid) => status(pid, "PPid:");

// The program started for this run (its HOME is the run's own folder) and its children.
function processes(home) {
  const all = readdirSync("/proc").filter((name) => /^\d+$/.test(name));
  const program = all.find((pid) => {
    try {
      return (
        readFileSync(`/proc/${pid}/cmdline`, "utf8").startsWith(velmorBinary) &&
        readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`)
      );
    } catch {
      return false;
    }
  });
  if (!program) throw new Error("the program's process was not found");
  const children = all.filter((pid) => String(parentOf(pid)) === program);
  return { program, children };
}

const mib = (kb) => (kb / 1024).toFixed(1);

const app = await launchVelmor();
await app.driver.manage().setTimeouts({ script: 600000 });
try {
  const { vaultRoot } = valueOf(await invoke(app.driver, "init_default_vault"));
  const file = join(vaultRoot, "large.png");
  const fd = openSync(file, "w");
  writeSync(fd, PNG);
  ftruncateSync(fd, GiB);
  closeSync(fd);

  execFileSync("sh", ["-c", `cat '${file}' > /dev/null`]); // fills the page cache with the zero pages
  let start = process.hrtime.bigint();
  execFileSync("sh", ["-c", `cat '${file}' > /dev/null`]);
  const catSeconds = Number(process.hrtime.bigint() - start) / 1e9;

  const { program, children } = processes(app.home);
  const before = status(program, "VmHWM:");
  start = process.hrtime.bigint();
  const outcome = await inPage(
    app.driver,
    `const img = new Image();
     done(await new Promise((settle) => {
       img.onload = () => settle("loaded " + img.naturalWidth + "x" + img.naturalHeight);
       img.onerror = () => settle("refused");
       img.src = "asset://localhost/" + encodeURIComponent(args[0]);
     }));`,
    file,
  );
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const after = status(program, "VmHWM:");
  const web = Math.max(0, ...children.map((pid) => status(pid, "VmHWM:")));
  console.log(`asset scheme, 1 GiB image (${outcome}): ${seconds.toFixed(2)} s`);
  console.log(`  program peak RSS ${mib(after)} MiB (grew ${mib(after - before)} MiB); largest web process peak ${mib(web)} MiB`);
  console.log(`reference cat > /dev/null: ${catSeconds.toFixed(2)} s`);
  console.log(`ratio load/cat: ${(seconds / catSeconds).toFixed(2)}; program memory grown per GiB served: ${mib(after - before)} MiB`);
} finally {
  await app.quit();
}
