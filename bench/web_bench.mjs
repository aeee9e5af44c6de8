// The web build's budgets on this machine: download size, time to the first menu frame and the
// frame rate of a Lava fight in headless Chromium (software WebGL), and the headless autoplay's
// time under Node against the native binary's in the same run. Prints one line per budget and
// exits 1 when any is missed.
//   ./scripts/build-web.sh && cmake --build --preset dev --target arcane-arena arcane-server
//   node bench/web_bench.mjs
import { execFile } from "node:child_process";
import fs from "node:fs";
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
const results = [];
function budget(name, value, unit, limit, ok) {
  results.push({ name, value, unit, limit, ok });
  console.log(`${ok ? "ok  " : "MISS"} ${name}: ${value} ${unit} (budget ${limit})`);
}

const MB = 1024 * 1024;
const wasm = fs.statSync(path.join(WEB_ROOT, "arcane-arena.wasm")).size;
const wasmGz = fs.statSync(path.join(WEB_ROOT, "arcane-arena.wasm.gz")).size;
budget("wasm size", (wasm / MB).toFixed(2), "MB", "6 MB", wasm <= 6 * MB);
budget("wasm gzipped", (wasmGz / MB).toFixed(2), "MB", "2 MB", wasmGz <= 2 * MB);

const dir = tempDir("arcane-web-bench-");
const server = await startGameServer(dir);
const browser = await launchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();
  let menuAt = 0;
  let lavaAt = 0;
  page.on("console", (m) => {
    if (!menuAt && /^Start-up: /.test(m.text())) menuAt = Date.now();
    if (!lavaAt && /Scene "Lava" loaded/.test(m.text())) lavaAt = Date.now();
  });
  const started = Date.now();
  await page.goto(server.url + "/?level=Lava&autoplay&seed=7");
  while (!lavaAt && Date.now() - started < 60000) await page.waitForTimeout(50);
  const firstFrame = menuAt ? (menuAt - started) / 1000 : Infinity;
  budget("first menu frame", firstFrame.toFixed(2), "s after navigation", "3 s", firstFrame <= 3);
  // The fight: frames the browser draws in 5 s, a second after the arena loaded.
  await page.waitForTimeout(1000);
  const fps = await page.evaluate(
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
  budget("Lava fight at 1280x720", fps.toFixed(1), "fps", "30 fps", fps >= 30);
} finally {
  await browser.close();
  await server.stop();
}

async function timed(command, args) {
  const begin = process.hrtime.bigint();
  // The web build finds its packed font in the working folder.
  await run(command, args, { cwd: WEB_ROOT, maxBuffer: 64 << 20 });
  return Number(process.hrtime.bigint() - begin) / 1e9;
}
const level = ["--headless", "--autoplay", "--level", "Lava", "--seed", "7",
  "--server", "http://127.0.0.1:9"];
const native = await timed(NATIVE_BIN, [...level, "--profile", path.join(dir, "native")]);
const web = await timed(process.execPath,
  ["arcane-arena.js", ...level, "--profile", "/tmp/profile"]);
budget("headless autoplay, web / native", (web / native).toFixed(2),
  `x (${web.toFixed(1)} s / ${native.toFixed(1)} s)`, "3x", web <= 3 * native);
fs.rmSync(dir, { recursive: true, force: true });

process.exit(results.every((r) => r.ok) ? 0 : 1);
