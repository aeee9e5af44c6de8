// Runs inside the generated runtime, before it starts, in the page, its workers and Node alike.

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
