// A stand-in for a game server that cannot serve the web build itself: serves the build's folder
// with the headers its threads need (cross-origin isolation) and passes every other request,
// the WebSocket included, to the game server, so the page and the API share one origin.
//   node web/page-server.mjs ROOT API_PORT PORT [BIND]
import fs from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
};

// Serves `root` with the isolation headers threads need and passes every other path (the API,
// the WebSocket) to the game server on `apiPort`, so the page and the API share one origin.
export function pageServer(root, apiPort) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const name = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    const file = path.resolve(root, name);
    const inside = file.startsWith(root + path.sep);
    const isFile = inside && fs.statSync(file, { throwIfNoEntry: false })?.isFile();
    if (isFile && !url.pathname.startsWith("/api/")) {
      res.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
        "Cross-Origin-Opener-Policy": "same-origin",
        "Cross-Origin-Embedder-Policy": "require-corp",
        "Cache-Control": "no-cache",
      });
      fs.createReadStream(file).pipe(res);
      return;
    }
    const upstream = http.request(
      { host: "127.0.0.1", port: apiPort, path: req.url, method: req.method, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      },
    );
    upstream.on("error", () => res.destroy());
    req.pipe(upstream);
  });
  server.on("upgrade", (req, socket, head) => {
    const upstream = net.connect(apiPort, "127.0.0.1", () => {
      const lines = [`${req.method} ${req.url} HTTP/1.1`];
      for (let i = 0; i < req.rawHeaders.length; i += 2) {
        lines.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
      }
      upstream.write(lines.join("\r\n") + "\r\n\r\n");
      upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on("error", () => socket.destroy());
    socket.on("error", () => upstream.destroy());
  });
  return server;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [root, apiPort, port, bind = "127.0.0.1"] = process.argv.slice(2);
  pageServer(path.resolve(root), Number(apiPort)).listen(Number(port), bind);
}
