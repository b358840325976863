// Memory of the real program beside a bare WebKitGTK view, in one run: the total proportional
// set size (PSS, from /proc/<pid>/smaps_rollup) of Velmor and every WebKit process it started,
// idle with an empty vault and idle with N pages listed, beside WebKitGTK's own MiniBrowser
// showing a one-line page (target: within 1.1x at 10,000 pages, 1.5x at 100,000). Run under Xvfb
// and a D-Bus session (see bench/README.md).
//
// Usage: node bench/memory/memory_bench.mjs [pages]   (default 10000)
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchVelmor, waitFor } from "../../tests/e2e/harness.mjs";

const SETTLE_MS = 8000;
// Idle: after the settle time the tree is sampled every 2 s for this long and the lowest total
// taken. Start-up work that outlasts the settle time (the integrity scan 5 s after the list, the
// heap trim 2 s after the last pool work, the engines' own delayed collections) takes longer with
// more pages; a single sample at 8 s would catch it at 100,000 pages.
const IDLE_WINDOW_MS = 24000;
// VELMOR_MEMORY_DETAIL=1 also prints each process's largest mappings.
const DETAIL = process.env.VELMOR_MEMORY_DETAIL === "1";
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

function processes() {
  const out = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const cmd = readFileSync(`/proc/${name}/cmdline`, "utf8").split("\0").join(" ");
      out.push({ pid: Number(name), ppid, cmd });
    } catch {}
  }
  return out;
}

// The process and everything it started, at any depth.
function tree(rootPid) {
  const all = processes();
  const pids = new Set([rootPid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) if (!pids.has(p.pid) && pids.has(p.ppid)) (pids.add(p.pid), (grew = true));
  }
  return all.filter((p) => pids.has(p.pid));
}

function pssKb(pid) {
  try {
    const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// PSS by mapping name (heap, stack, each library, anonymous), largest first, to see where a
// process's memory goes.
function pssByMapping(pid) {
  const sums = new Map();
  let name = "";
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
      if (head) name = head[1] || "[anonymous]";
      const pss = /^Pss:\s+(\d+) kB/.exec(line);
      if (pss) sums.set(name, (sums.get(name) ?? 0) + Number(pss[1]));
    }
  } catch {}
  return [...sums].sort((a, b) => b[1] - a[1]);
}

function treePss(rootPid) {
  const members = tree(rootPid).map((p) => ({ ...p, kb: pssKb(p.pid), mappings: DETAIL ? pssByMapping(p.pid) : [] }));
  return { kb: members.reduce((sum, p) => sum + p.kb, 0), members };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function idlePss(rootPid) {
  await sleep(SETTLE_MS);
  let lowest = treePss(rootPid);
  for (let waited = 0; waited < IDLE_WINDOW_MS; waited += 2000) {
    await sleep(2000);
    const now = treePss(rootPid);
    if (now.kb < lowest.kb) lowest = now;
  }
  return lowest;
}

function velmorPid(home) {
  for (const p of processes()) {
    if (!p.cmd.includes("--automation")) continue;
    try {
      if (readFileSync(`/proc/${p.pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`) && !p.cmd.includes("WebKitWebDriver")) return p.pid;
    } catch {}
  }
  return null;
}

function writeVault(dataDir, pages) {
  const dir = join(dataDir, "vault", "velmor_pages");
  mkdirSync(dir, { recursive: true });
  // A person with a vault has passed the first-run dialog; idle means no dialog open.
  writeFileSync(join(dataDir, "onboarding.json"), JSON.stringify({ completedAt: "2025-01-01T00:00:00Z" }, null, 2));
  for (let i = 0; i < pages; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    const text = `Note ${i}: a few lines of ordinary text, the quick brown fox jumps over the lazy dog. `.repeat(40);
    const page = {
      schemaVersion: 1, id, title: `Note ${i}`, folderId: null,
      createdAt: "2026-01-01T00:00:00+00:00", updatedAt: "2026-01-01T00:00:00+00:00",
      content: { type: "doc", content: [{ type: "title", content: [{ type: "text", text: `Note ${i}` }] },
        { type: "paragraph", content: [{ type: "text", text }] }] },
    };
    writeFileSync(join(dir, `${id}.json`), JSON.stringify(page, null, 2));
  }
}

const benchRoot = process.env.VELMOR_BENCH_DIR || tmpdir();

async function measureVelmor(pages) {
  const home = mkdtempSync(join(benchRoot, "velmor-memory-"));
  writeVault(join(home, "data", "com.velmor.app"), pages);
  const app = await launchVelmor({ home });
  try {
    // The list draws only the rows in view, but its scroll height counts every row. Asking the
    // program for the list here would leave a copy of the answer in the page and in the driver.
    await waitFor(
      () => app.driver.executeScript(
        `return document.querySelector(".page-list") !== null && (arguments[0] === 0 ? document.body.innerText.includes("No note selected") : document.querySelector(".page-list").scrollHeight >= arguments[0] * 32)`,
        pages,
      ),
      "the vault's pages listed",
      { timeout: 120000 + pages * 10, interval: 500 },
    );
    const pid = velmorPid(home);
    if (!pid) throw new Error("no Velmor process found");
    return await idlePss(pid);
  } finally {
    await app.quit();
    rmSync(home, { recursive: true, force: true });
  }
}

async function measureMiniBrowser() {
  const home = mkdtempSync(join(tmpdir(), "velmor-minibrowser-"));
  const page = join(home, "page.html");
  writeFileSync(page, "<!doctype html><p>One line.</p>\n");
  const child = spawn(MINIBROWSER, [`file://${page}`], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache"), XDG_CONFIG_HOME: join(home, "config") },
    stdio: "ignore",
  });
  try {
    await sleep(2000);
    return await idlePss(child.pid);
  } finally {
    child.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
  }
}

// Each figure is the lower of two runs: a process's first seconds vary with what the system
// happens to page in.
async function lowerOfTwo(measure) {
  const a = await measure();
  const b = await measure();
  return a.kb <= b.kb ? a : b;
}

const pages = Number(process.argv[2] ?? 10000);
const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;
const bare = await lowerOfTwo(measureMiniBrowser);
const empty = await lowerOfTwo(() => measureVelmor(0));
const listed = await lowerOfTwo(() => measureVelmor(pages));
console.log(`reference: MiniBrowser on a one-line page   ${mb(bare.kb)} in ${bare.members.length} processes`);
console.log(`Velmor idle, empty vault                  ${mb(empty.kb)} in ${empty.members.length} processes   x${(empty.kb / bare.kb).toFixed(2)} of reference`);
console.log(`Velmor idle, ${pages} pages listed         ${mb(listed.kb)} in ${listed.members.length} processes   x${(listed.kb / bare.kb).toFixed(2)} of reference (target <= ${pages > 10000 ? "1.5" : "1.1"})`);
for (const [what, m] of [["empty", empty], ["listed", listed]])
  for (const p of m.members) console.log(`  ${what}: ${mb(p.kb).padStart(9)}  ${p.cmd.slice(0, 90)}`);
if (DETAIL)
  for (const [what, m] of [["reference", bare], ["empty", empty], ["listed", listed]])
    for (const p of m.members) {
      console.log(`${what} ${p.pid} ${p.cmd.slice(0, 60)}`);
      for (const [name, kb] of p.mappings.slice(0, 14)) console.log(`    ${mb(kb).padStart(9)}  ${name}`);
    }
