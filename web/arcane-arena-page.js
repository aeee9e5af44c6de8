// The page's side of the game: maps URL parameters onto the game's flags, keeps the profile in
// IndexedDB across reloads, starts the game where the browser lets its threads run, and shows
// load progress or a fatal error.
"use strict";

(function () {
  const PROFILE_ROOT = "/home/web_user/.local/share";
  // URL parameters that are flags of the game; a bare one (`?autoplay`) is a switch.
  const VALUE_FLAGS = ["level", "seed", "frames", "server", "quality"];
  const SWITCHES = ["autoplay", "realtime"];

  function gameArguments(search) {
    const params = new URLSearchParams(search);
    const args = [];
    for (const name of VALUE_FLAGS) {
      const value = params.get(name);
      if (value !== null && value !== "") args.push("--" + name, value);
    }
    for (const name of SWITCHES) {
      if (params.has(name)) args.push("--" + name);
    }
    // The game server is the one that served the page unless the URL names another.
    if (!params.has("server")) args.push("--server", window.location.origin);
    return args;
  }

  const status = document.getElementById("status");
  const canvas = document.getElementById("canvas");
  canvas.addEventListener("webglcontextlost", (e) => {
    status.textContent = "The graphics context was lost; reload the page.";
    e.preventDefault();
  });

  let syncing = false;
  let syncAgain = false;
  // Writes the profile folder to IndexedDB; a request during a write runs once it is done.
  function syncProfile() {
    if (typeof FS === "undefined" || !Module.profileMounted) return;
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.warn("profile: cannot be saved to IndexedDB", err);
      if (syncAgain) {
        syncAgain = false;
        syncProfile();
      }
    });
  }

  window.Module = {
    canvas,
    arguments: gameArguments(window.location.search),
    preRun: [
      () => {
        // The profile (save data and device id) lives in IndexedDB; it is read before main.
        FS.mkdirTree(PROFILE_ROOT);
        FS.mount(IDBFS, {}, PROFILE_ROOT);
        addRunDependency("profile");
        FS.syncfs(true, (err) => {
          if (err) console.warn("profile: cannot be read from IndexedDB", err);
          Module.profileMounted = true;
          removeRunDependency("profile");
        });
      },
    ],
    onRuntimeInitialized: () => {
      status.style.display = "none";
    },
    setStatus: (text) => {
      if (text) status.textContent = text;
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      status.style.display = "flex";
      status.textContent = "The game stopped: " + what;
    },
    // Called by the game after it saved, and below when the page may go away.
    syncProfile,
  };
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") syncProfile();
  });
  window.addEventListener("pagehide", syncProfile);

  // The game's threads share memory, which a browser grants only to a cross-origin isolated page,
  // and only in a secure context (HTTPS, or localhost): a phone opening a plain http:// address on
  // the network gets neither, and the game would stop with an obscure error.
  if (!window.crossOriginIsolated) {
    status.textContent = window.isSecureContext
      ? "The game cannot start: the server did not send the cross-origin isolation headers " +
        "(serve it with arcane-server --web-root)."
      : "The game cannot start over plain http:// from this address: open it over HTTPS, " +
        "or as localhost (see the README's \"Play in a browser\").";
    console.warn("web: not cross-origin isolated; the game was not started");
    return;
  }
  const game = document.createElement("script");
  game.src = "arcane-arena.js";
  game.async = true;
  document.body.appendChild(game);
})();
