// Under Node, the runtime would try fetch() for the .wasm, which Node's fetch cannot do for a
// file; without it the runtime reads the file from disk.
if (typeof process === "object" && process.versions && process.versions.node) {
  delete globalThis.fetch;
}
