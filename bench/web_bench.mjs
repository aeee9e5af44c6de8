// The web build's budgets on this machine: download size, time to the first menu frame and the
// frame rate of a Lava fight in headless Chromium (software WebGL), and the headless autoplay's
// time under Node against the native binary's in the same run. Prints one line per budget (and
// the machine's load average) and exits 1 when any is missed. Starts and stops its own game
// server (loopback, a free port) and Chromium; every wait is bounded.
//   ./scripts/build-web.sh && cmake --build --preset dev --target arcane-arena arcane-server
//   npm install --prefix tests/web --no-package-lock && node bench/web_bench.mjs
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import {
  NATIVE_BIN,
  WEB_ROOT,
  launchChromium,
  startGameServer,
  tempDir,
} from "../tests/web/support.mjs";

const run = promisify(execFile);
const WAIT_MS = 60000;
// The whole run, past which it gives up (and still stops what it started).
const LIMIT_MS = 10 * 60000;
// Runs of each headless autoplay; their median is compared.
const RUNS = 3;

const results = [];
function budget(name, value, unit, limit, ok) {
  results.push({ name, value, unit, limit, ok });
  console.log(`${ok ? "ok  " : "MISS"} ${name}: ${value} ${unit} (budget ${limit})`);
}
const load = () => os.loadavg().map((l) => l.toFixed(1)).join(" ");
console.log(`machine: ${os.cpus().length} cores, load average ${load()}`);

const MB = 1024 * 1024;
const wasm = fs.statSync(path.join(WEB_ROOT, "arcane-arena.wasm")).size;
const wasmGz = fs.statSync(path.join(WEB_ROOT, "arcane-arena.wasm.gz")).size;
budget("wasm size", (wasm / MB).toFixed(2), "MB", "6 MB", wasm <= 6 * MB);
budget("wasm gzipped", (wasmGz / MB).toFixed(2), "MB", "2 MB", wasmGz <= 2 * MB);

const dir = tempDir("arcane-web-bench-");
let server = null;
let browser = null;
async function stopAll() {
  await browser?.close().catch(() => {});
  browser = null;
  await server?.stop().catch(() => {});
  server = null;
}
const guard = setTimeout(async () => {
  console.log(`MISS the benchmark did not finish within ${LIMIT_MS / 60000} minutes`);
  await stopAll();
  process.exit(2);
}, LIMIT_MS);

// Run in the page before its scripts: notes the page's clock (ms since its navigation began) at
// the first animation frame drawn after the game printed a line matching `source`. The page's
// own console is watched, so the time is not delayed by the trip of console messages to here.
function watchForLine(source) {
  const watch = { re: new RegExp(source), seen: false, at: 0 };
  window.__benchWatch = watch;
  // The game's log goes to the console's warnings (its stderr) and plain lines (its stdout).
  for (const name of ["log", "warn"]) {
    const print = console[name];
    console[name] = function (...args) {
      if (!watch.seen && watch.re.test(String(args[0]))) {
        watch.seen = true;
        // The frame after the one that printed the line is the first drawn with its effect.
        requestAnimationFrame(() => requestAnimationFrame(() => (watch.at = performance.now())));
      }
      return print.apply(this, args);
    };
  }
}

async function newPage() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  const lines = [];
  page.on("console", (m) => lines.push(m.text()));
  page.on("pageerror", (e) => lines.push("page error: " + e.message));
  page.lines = lines;
  return page;
}

try {
  server = await startGameServer(dir);
  browser = await launchChromium();

  // The first menu frame, on a fresh context (nothing cached), from the start of navigation.
  {
    const page = await newPage();
    await page.addInitScript(watchForLine, "^Profile: ");
    await page.goto(server.url + "/", { timeout: WAIT_MS });
    let firstFrame = Infinity;
    try {
      const at = await page.waitForFunction(() => window.__benchWatch.at || false, null,
        { timeout: WAIT_MS, polling: 10 });
      firstFrame = (await at.jsonValue()) / 1000;
    } catch (e) {
      console.log(`the menu did not start: ${e.message}\n${page.lines.slice(-20).join("\n")}`);
    }
    budget("first menu frame", firstFrame.toFixed(2), "s after navigation", "3 s", firstFrame <= 3);
    await page.context().close();
  }

  // The fight: animation frames the page gets in 5 s, a second after the arena loaded; at the
  // default quality (the budget) and at low quality (shown beside it).
  for (const quality of ["", "low"]) {
    const page = await newPage();
    const query = "/?level=Lava&autoplay&seed=7" + (quality ? `&quality=${quality}` : "");
    await page.goto(server.url + query, { timeout: WAIT_MS });
    let fps = 0;
    const deadline = Date.now() + WAIT_MS;
    while (!page.lines.some((l) => /Scene "Lava" loaded/.test(l)) && Date.now() < deadline) {
      await page.waitForTimeout(50);
    }
    if (Date.now() < deadline) {
      await page.waitForTimeout(1000);
      fps = await page.evaluate(
        () =>
          new Promise((resolve) => {
            let frames = 0;
            const start = performance.now();
            const tick = (now) => {
              frames++;
              if (now - start < 5000) requestAnimationFrame(tick);
              else resolve((frames * 1000) / (now - start));
            };
            requestAnimationFrame(tick);
          }),
      );
    } else {
      console.log(`Lava did not load:\n${page.lines.slice(-20).join("\n")}`);
    }
    if (quality) {
      console.log(`     Lava fight at 1280x720, ${quality} quality: ${fps.toFixed(1)} fps`);
    } else {
      budget("Lava fight at 1280x720", fps.toFixed(1), "fps", "30 fps", fps >= 30);
    }
    await page.context().close();
  }
} finally {
  await stopAll();
}

// The same headless autoplay, natively and under Node, alternately; each run's wall time.
async function timed(command, args) {
  const begin = process.hrtime.bigint();
  // The web build finds its packed font in the working folder.
  const { stdout, stderr } = await run(command, args,
    { cwd: WEB_ROOT, maxBuffer: 64 << 20, timeout: 300000 });
  const seconds = Number(process.hrtime.bigint() - begin) / 1e9;
  const hash = /State hash: ([0-9a-f]{16})/.exec(stdout + stderr)?.[1];
  if (!hash) throw new Error(`${command}: no state hash in\n${(stdout + stderr).slice(-2000)}`);
  return seconds;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// Nothing listens on the discard port: both play offline.
const level = ["--headless", "--autoplay", "--level", "Lava", "--seed", "7",
  "--server", "http://127.0.0.1:9"];
const natives = [];
const webs = [];
for (let i = 0; i < RUNS; i++) {
  natives.push(await timed(NATIVE_BIN, [...level, "--profile", path.join(dir, `native-${i}`)]));
  // The web build keeps its files in its own memory file system: any fresh folder will do.
  webs.push(await timed(process.execPath, ["arcane-arena.js", ...level, "--profile",
    `/tmp/profile-${i}`]));
}
const native = median(natives);
const web = median(webs);
budget("headless autoplay, web / native", (web / native).toFixed(2),
  `x (median of ${RUNS}: ${web.toFixed(2)} s / ${native.toFixed(2)} s)`, "3x", web <= 3 * native);
fs.rmSync(dir, { recursive: true, force: true });
clearTimeout(guard);
console.log(`machine: load average ${load()} at the end`);
process.exit(results.every((r) => r.ok) ? 0 : 1);
