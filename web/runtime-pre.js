// Runs before the generated runtime, in the page, its workers and Node alike.

// Under Node, the runtime would try fetch() for the .wasm, which Node's fetch cannot do for a
// file; without it the runtime reads the file from disk.
if (typeof process === "object" && process.versions && process.versions.node) {
  delete globalThis.fetch;
}

// SDL2's audio calls this helper of newer emscripten releases: browsers start an AudioContext
// suspended until the player interacts, so resume it on the first tap, click or key.
var autoResumeAudioContext = function (ctx) {
  if (typeof document === "undefined" || !ctx || ctx.state === "running") return;
  var resume = function () {
    if (ctx.state !== "running") ctx.resume();
    if (ctx.state === "running") {
      ["pointerdown", "touchstart", "keydown"].forEach(function (type) {
        document.removeEventListener(type, resume, true);
      });
    }
  };
  ["pointerdown", "touchstart", "keydown"].forEach(function (type) {
    document.addEventListener(type, resume, true);
  });
};
