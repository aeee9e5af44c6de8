// Runs before everything else in the generated script (the packed font's loader included), and
// does something only when the game runs headless under Node.
var Module = typeof Module != "undefined" ? Module : {};
if (typeof process === "object" && process.versions && process.versions.node) {
  // The runtime would try fetch() for the .wasm, which Node's fetch cannot do for a file;
  // without it the runtime reads the file from disk.
  delete globalThis.fetch;
  // The main thread (workers get what they need from it): the wasm, the workers' script and the
  // packed font lie beside this script wherever Node was started, and that folder is the host's
  // own in the game's file system (a recording to replay, a report to write); the rest of the
  // file system stays in memory.
  if (typeof __dirname !== "undefined" && !Module.ENVIRONMENT_IS_PTHREAD) {
    var scriptFolder = __dirname;
    Module.locateFile = function (file) {
      return require("path").join(scriptFolder, file);
    };
    Module.preRun = [].concat(Module.preRun || [], function () {
      var cwd = process.cwd();
      FS.mkdirTree(cwd);
      FS.mount(NODEFS, { root: cwd }, cwd);
      FS.chdir(cwd);
    });
  }
}
