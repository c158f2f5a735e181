// A small W3C WebDriver client for WebKitWebDriver driving the program.
import { freePort, startProcess, waitFor, binary } from "./harness.mjs";

export class WebDriverSession {
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
  }

  async command(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${json.value?.error} ${json.value?.message ?? ""}`);
    return json.value;
  }

  url() {
    return this.command("GET", "/url");
  }
  title() {
    return this.command("GET", "/title");
  }
  execute(script, ...args) {
    return this.command("POST", "/execute/sync", { script, args });
  }
  /** Runs an async script: its last argument is the callback that ends it. */
  executeAsync(script, ...args) {
    return this.command("POST", "/execute/async", { script, args });
  }
  windowHandles() {
    return this.command("GET", "/window/handles");
  }
  switchToWindow(handle) {
    return this.command("POST", "/window", { handle });
  }
  switchToFrame(id) {
    const ref = typeof id === "string" ? { "element-6066-11e4-a52e-4f735466cecf": id } : id;
    return this.command("POST", "/frame", { id: ref });
  }
  switchToParentFrame() {
    return this.command("POST", "/frame/parent", {});
  }
  async find(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return Object.values(value)[0];
  }
  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }
  text(element) {
    return this.command("GET", `/element/${element}/text`);
  }
  /** Calls the program through the page's bridge, as the front end does. */
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const [cmd, args, done] = arguments;
       const id = Math.floor(Math.random() * 1e9);
       const onReply = (event) => {
         const reply = JSON.parse(event.detail);
         if (reply.id !== id) return;
         document.removeEventListener("velmo:reply", onReply);
         done(reply);
       };
       document.addEventListener("velmo:reply", onReply);
       document.dispatchEvent(new CustomEvent("velmo:call", { detail: JSON.stringify({ id, cmd, args }) }));`,
      cmd,
      args,
    );
  }
  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" });
    } catch {}
  }
}

/**
 * Starts WebKitWebDriver and a session that launches the program with `--automation`.
 * `env` is the program's environment (the driver passes its own environment on).
 */
export async function startSession(env, { args = [] } = {}) {
  const port = await freePort();
  const driver = startProcess("WebKitWebDriver", [`--port=${port}`], { env });
  const base = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => (await fetch(`${base}/status`)).ok, { timeout: 10000 });
  const response = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          browserName: "velmo",
          "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
        },
      },
    }),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`session not created: ${JSON.stringify(json)}`);
  const session = new WebDriverSession(base, json.value.sessionId, driver);
  return session;
}
