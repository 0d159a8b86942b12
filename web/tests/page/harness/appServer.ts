import { readFile, stat } from "node:fs/promises";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, resolve, sep } from "node:path";
import type { ScriptedBackEnd } from "./backEnd";

export const IPC_PATH = "/__ipc/";

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
};

async function isFile(path: string): Promise<boolean> {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

// The host's look-up: the path, then path.html, path/index.html, and at last the entry page.
async function lookUp(root: string, urlPath: string): Promise<string | null> {
  let path = decodeURIComponent(urlPath).replace(/^\//, "");
  if (path === "") path = "index.html";
  for (const candidate of [path, `${path}.html`, `${path}/index.html`, "index.html"]) {
    const file = normalize(join(root, candidate));
    if (file.startsWith(root) && (await isFile(file))) return file;
  }
  return null;
}

async function body(request: IncomingMessage): Promise<string> {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks).toString("utf8");
}

export interface AppServer {
  origin: string;
  // The same server under a host name of its own, a separate origin for the browser.
  originNamed(name: string): string;
  // Paths (e.g. "/assets/About-x.js") asked for, in order.
  requested: string[];
  // Answers the next requests of files whose name starts with `prefix` with 404.
  failNext(prefix: string, times?: number): void;
  close(): Promise<void>;
}

// Serves a built front end over loopback, with the command endpoint beside it.
export async function startAppServer(folder: string, backEnd: () => ScriptedBackEnd): Promise<AppServer> {
  const root = resolve(folder) + sep;
  const requested: string[] = [];
  const failures = new Map<string, number>();

  const serve = async (request: IncomingMessage, response: ServerResponse) => {
    const url = new URL(request.url ?? "/", "http://localhost");
    if (request.method === "POST" && url.pathname.startsWith(IPC_PATH)) {
      const command = decodeURIComponent(url.pathname.slice(IPC_PATH.length));
      const text = await body(request);
      const answer = await backEnd().handle(command, text === "" ? {} : JSON.parse(text));
      response.writeHead(answer.ok ? 200 : 400, { "Content-Type": "application/json" });
      response.end(JSON.stringify(answer.body));
      return;
    }
    requested.push(url.pathname);
    const name = url.pathname.split("/").pop() ?? "";
    for (const [prefix, left] of failures) {
      if (left > 0 && name.startsWith(prefix)) {
        failures.set(prefix, left - 1);
        response.writeHead(404).end();
        return;
      }
    }
    const file = await lookUp(root, url.pathname);
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "Content-Type": contentTypes[extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
    });
    response.end(await readFile(file));
  };

  const server: Server = createServer((request, response) => {
    serve(request, response).catch((error: unknown) => {
      response.writeHead(500).end(String(error));
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    originNamed: (name) => `http://${name}.localhost:${port}`,
    requested,
    failNext: (prefix, times = 1) => failures.set(prefix, times),
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
