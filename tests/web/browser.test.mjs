// The web build in Debian's headless Chromium, served by the game server: the menu is drawn, a
// tap on Play starts a level, URL parameters become the game's flags, telemetry reaches the
// server, and the profile (gold, device id) survives a reload.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { WEB_ROOT, launchChromium, queryDb, startGameServer, tempDir } from "./support.mjs";

const VIEW = { width: 1280, height: 720 };
// Where the menu's Play button, and the Skip button of the tutorial offer that the first Play of
// a new profile opens, are drawn at that size.
const PLAY = { x: 773, y: 646 };
const SKIP_TUTORIAL = { x: 787, y: 440 };
const WAIT_MS = 30000;
// The menu's controller has started (it logs the profile it read).
const MENU_UP = /^Profile: .* gold \d+$/;

let dir;
let server;
let browser;

before(async () => {
  dir = tempDir("arcane-web-");
  server = await startGameServer(dir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A page whose console lines are kept; waitForLine resolves with the first line matching `re`.
async function openPage(context, query = "") {
  const page = await context.newPage();
  const lines = [];
  const waiters = [];
  const take = (text) => {
    lines.push(text);
    for (const w of waiters.splice(0)) {
      if (w.re.test(text)) w.resolve(text);
      else waiters.push(w);
    }
  };
  page.on("console", (m) => take(m.text()));
  page.on("pageerror", (e) => take("page error: " + e.message));
  page.waitForLine = (re, ms = WAIT_MS) => {
    const seen = lines.find((l) => re.test(l));
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`no console line matched ${re} in ${ms} ms:\n${lines.join("\n")}`)),
        ms,
      );
      waiters.push({ re, resolve: (l) => { clearTimeout(timer); resolve(l); } });
    });
  };
  page.lines = lines;
  await page.goto(server.url + "/" + query);
  return page;
}

// Distinct colours in a PNG screenshot, counted by the page itself (no image decoder here).
async function colourCount(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, img.width, img.height).data;
    const seen = new Set();
    for (let i = 0; i < px.length; i += 4) seen.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
    return seen.size;
  }, png.toString("base64"));
}

function profileGold(line) {
  return Number(/gold (\d+)$/.exec(line)[1]);
}

async function readProfileFile(page, name) {
  return page.evaluate((n) => {
    const file = "/home/web_user/.local/share/arcane-arena/" + n;
    return FS.analyzePath(file).exists ? FS.readFile(file, { encoding: "utf8" }) : null;
  }, name);
}

describe("web build in Chromium", () => {
  test("the menu is drawn and a tap on Play starts a level", async () => {
    const context = await browser.newContext({ viewport: VIEW, hasTouch: true, isMobile: false });
    try {
      const page = await openPage(context);
      await page.waitForLine(MENU_UP);
      // A few frames after start-up, so the menu's widgets have their final layout.
      await page.waitForTimeout(1500);
      const png = await page.screenshot();
      fs.mkdirSync(path.join(dir, "shots"), { recursive: true });
      fs.writeFileSync(path.join(dir, "shots", "menu.png"), png);
      if (process.env.ARCANE_WEB_SHOT) fs.writeFileSync(process.env.ARCANE_WEB_SHOT, png);
      const colours = await colourCount(page, png);
      assert.ok(colours > 200, `the menu screenshot has only ${colours} colours`);

      await page.touchscreen.tap(PLAY.x, PLAY.y);
      await page.waitForLine(/^Menu: offering the tutorial before /);
      await page.waitForTimeout(200);  // the frame that draws the offer
      await page.touchscreen.tap(SKIP_TUTORIAL.x, SKIP_TUTORIAL.y);
      const loaded = await page.waitForLine(/Scene "(Lava|Ice|Ruins|Oasis)" loaded/);
      assert.match(loaded, /Scene "\w+" loaded/);
    } finally {
      await context.close();
    }
  });

  test("URL parameters are the game's flags: ?level=Lava&autoplay&seed=7 plays Lava", async () => {
    const context = await browser.newContext({ viewport: VIEW });
    try {
      const page = await openPage(context, "?level=Lava&autoplay&seed=7");
      await page.waitForLine(/Scene "Lava" loaded/);
      const args = await page.evaluate(() => Module.arguments);
      assert.deepEqual(args.slice(0, 5), ["--level", "Lava", "--seed", "7", "--autoplay"]);
      // The server stores what the game sent from the menu and the level.
      const deadline = Date.now() + WAIT_MS;
      let events = new Set();
      while (Date.now() < deadline) {
        events = new Set(queryDb(server.db, "SELECT event_type FROM log_info").map((r) => r[0]));
        if (events.has("Main Menu") && events.has("Player Started New Level")) break;
        await page.waitForTimeout(250);
      }
      assert.ok(events.has("Main Menu"), `stored: ${[...events].join(", ")}`);
      assert.ok(events.has("Player Started New Level"), `stored: ${[...events].join(", ")}`);
    } finally {
      await context.close();
    }
  });

  test("a level draws at high quality (lighting, shadows, bloom) in WebGL2", async () => {
    const context = await browser.newContext({ viewport: VIEW });
    try {
      const page = await openPage(context, "?level=Lava&quality=high");
      await page.waitForLine(/Scene "Lava" loaded/);
      await page.waitForTimeout(1500);
      const png = await page.screenshot();
      fs.writeFileSync(path.join(dir, "lava.png"), png);
      const colours = await colourCount(page, png);
      assert.ok(colours > 200, `the level screenshot has only ${colours} colours`);
      // A shader that does not compile, or a frame that throws, ends the frames with an error.
      const failed = page.lines.filter((l) => /^arcane-arena( window)?:|does not compile|^page error/.test(l));
      assert.deepEqual(failed, []);
    } finally {
      await context.close();
    }
  });

  test("gold and the device id are the same after a reload", async () => {
    const context = await browser.newContext({ viewport: VIEW });
    try {
      // The menu's autoplay watches the gold advertisement (+50) and then starts a level.
      const page = await openPage(context, "?autoplay");
      const before = profileGold(await page.waitForLine(MENU_UP));
      await page.waitForLine(/HandleRewardedAdRewarded/);
      await page.waitForLine(/Scene "(Lava|Ice|Ruins|Oasis)" loaded/);
      // What was saved is copied to IndexedDB in the background; give the copy a moment.
      await page.waitForTimeout(2000);
      const id = await readProfileFile(page, "device-id");
      assert.match(id ?? "", /^[0-9a-f]{32}\n?$/);
      page.lines.length = 0;
      await page.goto(server.url + "/");
      const gold = profileGold(await page.waitForLine(MENU_UP));
      assert.equal(gold, before + 50, "the advertisement's gold was kept");
      assert.equal(await readProfileFile(page, "device-id"), id);
    } finally {
      await context.close();
    }
  });

  test("a page the browser does not isolate says why instead of starting the game", async () => {
    // The build's files without the cross-origin isolation headers, as a plain web server sends them.
    const plain = http.createServer((req, res) => {
      const name = req.url === "/" ? "index.html" : path.basename(new URL(req.url, "http://x").pathname);
      fs.readFile(path.join(WEB_ROOT, name), (err, body) => {
        res.writeHead(err ? 404 : 200, { "Content-Type": name.endsWith(".js") ? "text/javascript" : "text/html" });
        res.end(err ? "" : body);
      });
    });
    await new Promise((resolve) => plain.listen(0, "127.0.0.1", resolve));
    const context = await browser.newContext({ viewport: VIEW });
    try {
      const page = await context.newPage();
      const lines = [];
      page.on("console", (m) => lines.push(m.text()));
      await page.goto(`http://127.0.0.1:${plain.address().port}/`);
      await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("The game cannot start"), null, { timeout: WAIT_MS });
      assert.ok(!lines.some((l) => l.startsWith("Arcane Arena starting")), lines.join("\n"));
    } finally {
      await context.close();
      await new Promise((resolve) => plain.close(resolve));
    }
  });
});
