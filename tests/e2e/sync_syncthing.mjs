// Two Syncthing instances on loopback that keep two folders in step: each with its own home and
// a configuration written here (no relays, no discovery, no NAT, no usage reports; the GUI and
// its API on 127.0.0.1 with a key made for this run), introduced to each other by device id.
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { runProgram, waitFor } from "./harness.mjs";

export const FOLDER_ID = "velmor-container";

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

function xmlText(text) {
  return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function deviceXml(id, name, port) {
  return `
    <device id="${id}" name="${name}" compression="metadata" introducer="false" skipIntroductionRemovals="false" introducedBy="">
        <address>tcp://127.0.0.1:${port}</address>
        <paused>false</paused>
        <autoAcceptFolders>false</autoAcceptFolders>
    </device>`;
}

function configXml(self, peer, folderPath) {
  return `<configuration version="36">
    <folder id="${FOLDER_ID}" label="Velmor" path="${xmlText(folderPath)}" type="sendreceive" rescanIntervalS="5" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <filesystemType>basic</filesystemType>
        <device id="${self.id}" introducedBy=""></device>
        <device id="${peer.id}" introducedBy=""></device>
        <minDiskFree unit="%">0</minDiskFree>
        <maxConflicts>10</maxConflicts>
        <markerName>.stfolder</markerName>
    </folder>${deviceXml(self.id, self.name, self.listenPort)}${deviceXml(peer.id, peer.name, peer.listenPort)}
    <gui enabled="true" tls="false" debugging="false">
        <address>127.0.0.1:${self.guiPort}</address>
        <apikey>${self.apiKey}</apikey>
        <theme>default</theme>
        <insecureSkipHostcheck>false</insecureSkipHostcheck>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:${self.listenPort}</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <startBrowser>false</startBrowser>
        <urAccepted>-1</urAccepted>
        <urSeen>3</urSeen>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <reconnectionIntervalS>1</reconnectionIntervalS>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
        <announceLANAddresses>false</announceLANAddresses>
    </options>
</configuration>
`;
}

/** One Syncthing instance: its home, device id, ports and the REST API behind its key. */
class Peer {
  constructor(name, folderPath) {
    this.name = name;
    this.folderPath = folderPath;
    this.home = mkdtempSync(join(tmpdir(), `velmor-syncthing-${name}-`));
    this.apiKey = randomBytes(24).toString("hex");
    this.child = null;
  }

  async prepare() {
    const generated = await runProgram(
      "syncthing",
      ["generate", `--home=${this.home}`, "--no-default-folder", "--skip-port-probing"],
      { env: this.env() },
    );
    const id = /Device ID:\s*([A-Z0-9-]+)/.exec(generated.stdout + generated.stderr);
    if (generated.code !== 0 || !id) throw new Error(`syncthing generate failed (exit ${generated.code})`);
    this.id = id[1];
    this.guiPort = await freePort();
    this.listenPort = await freePort();
  }

  env() {
    const { STGUIAPIKEY, ...rest } = process.env;
    return { ...rest, HOME: this.home, STNOUPGRADE: "1", STNORESTART: "1", STNODEFAULTFOLDER: "1" };
  }

  start(peer) {
    mkdirSync(join(this.folderPath, ".stfolder"), { recursive: true });
    writeFileSync(join(this.home, "config.xml"), configXml(this, peer, this.folderPath), { mode: 0o600 });
    // The log stays in the home folder; the key is never written to it or to the console.
    this.child = spawn(
      "syncthing",
      ["serve", `--home=${this.home}`, "--no-browser", "--no-restart", "--no-upgrade", `--logfile=${this.logPath()}`],
      { env: this.env(), stdio: ["ignore", "ignore", "ignore"] },
    );
  }

  logPath() {
    return join(this.home, "syncthing.log");
  }

  logTail(lines = 40) {
    try {
      return readFileSync(this.logPath(), "utf8").split("\n").slice(-lines).join("\n");
    } catch {
      return "";
    }
  }

  async api(method, path, body) {
    const res = await fetch(`http://127.0.0.1:${this.guiPort}${path}`, {
      method,
      headers: { "X-API-Key": this.apiKey, ...(body ? { "Content-Type": "application/json" } : {}) },
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(5000),
    });
    if (!res.ok) throw new Error(`${method} ${path}: HTTP ${res.status}`);
    const text = await res.text();
    return text ? JSON.parse(text) : null;
  }

  async alive() {
    try {
      return (await this.api("GET", "/rest/system/ping")).ping === "pong";
    } catch {
      return false;
    }
  }

  async connectedTo(peer) {
    const { connections } = await this.api("GET", "/rest/system/connections");
    return connections[peer.id]?.connected === true;
  }

  /** Nothing left to scan or pull here, and the peer holds everything this side has. */
  async settledWith(peer) {
    const status = await this.api("GET", `/rest/db/status?folder=${FOLDER_ID}`);
    if (status.state !== "idle" || status.needTotalItems !== 0) return false;
    const completion = await this.api("GET", `/rest/db/completion?folder=${FOLDER_ID}&device=${peer.id}`);
    return completion.completion === 100 && completion.needItems === 0 && completion.needDeletes === 0;
  }

  /** The paths of every file change this engine has seen, on its side and from the peer. */
  async changedPaths() {
    const events = await this.api("GET", "/rest/events/disk?since=0&timeout=1&limit=1000");
    return (events ?? []).map((e) => e.data?.path).filter(Boolean);
  }

  /** Scans the folder now and answers when the scan is done. */
  async scan() {
    await this.api("POST", `/rest/db/scan?folder=${FOLDER_ID}`);
  }

  async stop() {
    const child = this.child;
    this.child = null;
    if (child && child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await gone;
      clearTimeout(timer);
    }
  }
}

/**
 * Starts two instances keeping `folderA` and `folderB` in step and waits until they are
 * connected. `stop()` ends both and removes their homes; it is safe to call more than once.
 */
export async function startSyncthingPair(folderA, folderB) {
  const a = new Peer("a", folderA);
  const b = new Peer("b", folderB);
  const killAll = () => {
    for (const peer of [a, b]) peer.child?.kill("SIGKILL");
  };
  // A failing or interrupted run must not leave the engines running.
  const killAndLeave = (signal) => {
    killAll();
    process.exit(signal === "SIGINT" ? 130 : 143);
  };
  process.once("exit", killAll);
  process.once("SIGINT", killAndLeave);
  process.once("SIGTERM", killAndLeave);
  const pair = {
    a,
    b,
    async stop() {
      await Promise.all([a.stop(), b.stop()]);
      process.removeListener("exit", killAll);
      process.removeListener("SIGINT", killAndLeave);
      process.removeListener("SIGTERM", killAndLeave);
      for (const peer of [a, b]) rmSync(peer.home, { recursive: true, force: true });
    },
    /** Waits until both sides have scanned, pulled and told each other everything. */
    async settled(what = "the sync engines to settle", timeout = 20000) {
      await waitFor(async () => (await a.settledWith(b)) && (await b.settledWith(a)), what, { timeout, interval: 200 });
    },
    /**
     * Holds `peer`'s side of the folder: it neither scans nor takes in the other side's changes
     * until `resumeFolder`, so that both sides can change the same files meanwhile.
     */
    async pauseFolder(peer) {
      await peer.api("PATCH", `/rest/config/folders/${FOLDER_ID}`, { paused: true });
      // A stopped folder reports no state at all.
      const stopped = async () => ["", "paused"].includes((await peer.api("GET", `/rest/db/status?folder=${FOLDER_ID}`)).state);
      await waitFor(stopped, "the folder to pause", { timeout: 10000, interval: 100 });
    },
    async resumeFolder(peer) {
      await peer.api("PATCH", `/rest/config/folders/${FOLDER_ID}`, { paused: false });
    },
    logs() {
      return `--- syncthing a ---\n${a.logTail()}\n--- syncthing b ---\n${b.logTail()}`;
    },
  };
  try {
    await a.prepare();
    await b.prepare();
    a.start(b);
    b.start(a);
    await waitFor(async () => (await a.alive()) && (await b.alive()), "the sync engines to start", {
      timeout: 20000,
      interval: 100,
    });
    await waitFor(async () => (await a.connectedTo(b)) && (await b.connectedTo(a)), "the sync engines to connect", {
      timeout: 20000,
      interval: 100,
    });
  } catch (error) {
    const logs = pair.logs();
    await pair.stop();
    throw new Error(`${error.message}\n${logs}`);
  }
  return pair;
}
