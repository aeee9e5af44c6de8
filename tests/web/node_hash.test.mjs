// One seed, one game: the web build run headless under Node ends a Lava autoplay in the same
// state as the native binary, for several seeds, and replays a session the native binary
// recorded to the hash it recorded.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { promisify } from "node:util";

import { NATIVE_BIN, WEB_ROOT, tempDir } from "./support.mjs";

const run = promisify(execFile);
const WEB_SCRIPT = path.join(WEB_ROOT, "arcane-arena.js");
const SEEDS = [7, 1, 2];
// Nothing listens on the discard port: both builds play offline.
const OFFLINE = "http://127.0.0.1:9";
const LIMIT = { maxBuffer: 64 << 20, timeout: 300000 };

function hashIn(output) {
  const m = /State hash: ([0-9a-f]{16})/.exec(output);
  assert.ok(m, `no state hash in the output:\n${output.slice(-2000)}`);
  return m[1];
}

async function output(command, args, cwd) {
  const { stdout, stderr } = await run(command, args, { cwd, ...LIMIT });
  return stdout + stderr;
}

for (const seed of SEEDS) {
  test(`seed ${seed}: the web build under Node ends in the native build's state`, async () => {
    const dir = tempDir(`arcane-hash-${seed}-`);
    try {
      const args = ["--headless", "--autoplay", "--level", "Lava", "--seed", String(seed),
        "--server", OFFLINE];
      const [native, web] = await Promise.all([
        output(NATIVE_BIN, [...args, "--profile", path.join(dir, "native")], dir),
        // The web build's profile lives in its own memory file system; any fresh folder will do.
        output(process.execPath, [WEB_SCRIPT, ...args, "--profile", "/tmp/profile"], dir),
      ]);
      assert.equal(hashIn(web), hashIn(native));
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

test("a session recorded by the native build replays under Node to its hash", async () => {
  const dir = tempDir("arcane-replay-");
  try {
    const recorded = await output(NATIVE_BIN, ["--headless", "--autoplay", "--level", "Lava",
      "--seed", "7", "--record", "session.rec"], dir);
    // The web build sees the folder it was started in; the recording is read from there.
    const replayed = await output(process.execPath, [WEB_SCRIPT, "--replay", "session.rec"], dir);
    assert.match(replayed, /Replay matches the recording/);
    assert.equal(hashIn(replayed), hashIn(recorded));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
