// What the web build's tests share: free loopback ports, the game server serving build/web (with
// a stand-in page server in front of it when the server cannot serve files itself), Debian's
// Chromium, and reading the server's store.
import { spawn, execFileSync } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { pageServer } from "../../web/page-server.mjs";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
// Paths given in the environment are relative to the folder the tests were started in.
const fromEnv = (name, fallback) => path.resolve(process.env[name] ?? path.join(ROOT, fallback));
export const WEB_ROOT = fromEnv("ARCANE_WEB_ROOT", "build/web");
export const SERVER_BIN = fromEnv("ARCANE_SERVER_BIN", "build/dev/server/arcane-server");
export const NATIVE_BIN = fromEnv("ARCANE_NATIVE_BIN", "build/dev/app/arcane-arena");

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export async function freePort() {
  const s = net.createServer();
  s.listen(0, "127.0.0.1");
  await once(s, "listening");
  const { port } = s.address();
  s.close();
  await once(s, "close");
  return port;
}

async function waitForPort(port, child, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`server exited with ${child.exitCode}`);
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, "127.0.0.1");
      c.once("connect", () => {
        c.destroy();
        resolve(true);
      });
      c.once("error", () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing answers on port ${port} after ${ms} ms`);
}

function serverServesFiles() {
  try {
    return execFileSync(SERVER_BIN, ["--help"], { encoding: "utf8" }).includes("--web-root");
  } catch {
    return false;
  }
}

/// Starts the game server on loopback serving the web build at `/`; `stop()` ends what started.
export async function startGameServer(dir) {
  const db = path.join(dir, "server.db");
  const apiPort = await freePort();
  const args = ["--bind", "127.0.0.1", "--port", String(apiPort), "--db", db];
  const ownFiles = serverServesFiles();
  if (ownFiles) args.push("--web-root", WEB_ROOT);
  const log = fs.openSync(path.join(dir, "server.log"), "w");
  const child = spawn(SERVER_BIN, args, { stdio: ["ignore", log, log] });
  await waitForPort(apiPort, child, 30000);
  let page = null;
  let port = apiPort;
  if (!ownFiles) {
    port = await freePort();
    page = pageServer(WEB_ROOT, apiPort);
    page.listen(port, "127.0.0.1");
    await once(page, "listening");
  }
  return {
    url: `http://127.0.0.1:${port}`,
    db,
    async stop() {
      if (page) {
        page.closeAllConnections();
        page.close();
      }
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await once(child, "exit");
      }
      fs.closeSync(log);
    },
  };
}

/// Rows of `sql` on the SQLite file `db`, each an array of strings.
export function queryDb(db, sql) {
  const script =
    "import json,sqlite3,sys\n" +
    "c=sqlite3.connect('file:'+sys.argv[1]+'?mode=ro',uri=True)\n" +
    "print(json.dumps([[str(v) for v in r] for r in c.execute(sys.argv[2])]))";
  return JSON.parse(execFileSync("python3", ["-c", script, db, sql], { encoding: "utf8" }));
}

/// Debian's Chromium, headless, drawing WebGL2 in software.
export async function launchChromium() {
  const { chromium } = await import("playwright-core");
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
      "--ignore-gpu-blocklist", "--autoplay-policy=no-user-gesture-required"],
  });
}
