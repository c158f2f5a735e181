// A small W3C WebDriver client for WebKitWebDriver driving the program.
import { freePort, startProcess, waitFor, binary } from "./harness.mjs";

/** The reference WebDriver takes for the element with id `id` (in script arguments and actions). */
export const elementRef = (id) => ({ "element-6066-11e4-a52e-4f735466cecf": id });

export class WebDriverSession {
  constructor(base, id, driver) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.pageHandles = new Map();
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
    const ref = typeof id === "string" ? elementRef(id) : id;
    return this.command("POST", "/frame", { id: ref });
  }
  switchToParentFrame() {
    return this.command("POST", "/frame/parent", {});
  }
  currentWindow() {
    return this.command("GET", "/window");
  }
  /**
   * Switches to the window whose page is `#/<page>` ("convert-panel", "float-notify"), waiting up
   * to `timeout` ms for it to appear; resolves with its handle.
   */
  async switchToPage(page, { timeout = 10000 } = {}) {
    const hash = `#/${page}`;
    const cached = this.pageHandles.get(page);
    return waitFor(
      `a window on ${hash}`,
      async () => {
        const handles = await this.windowHandles();
        const order = cached && handles.includes(cached) ? [cached, ...handles.filter((h) => h !== cached)] : handles;
        for (const handle of order) {
          await this.switchToWindow(handle);
          if (new URL(await this.url()).hash === hash) {
            this.pageHandles.set(page, handle);
            return handle;
          }
        }
        return undefined;
      },
      { timeout, interval: 200 },
    );
  }
  async find(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return Object.values(value)[0];
  }
  async findAll(css) {
    const values = await this.command("POST", "/elements", { using: "css selector", value: css });
    return values.map((value) => Object.values(value)[0]);
  }
  /** Waits for an element matching `css` in the current page and resolves with it. */
  waitForElement(css, timeout = 10000) {
    return waitFor(`an element ${css}`, async () => (await this.findAll(css))[0], { timeout });
  }
  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }
  /**
   * The element's rendered text (its innerText). WebKit's own Get Element Text answers "" for
   * text that cannot be selected (user-select: none, as in the window header).
   */
  text(element) {
    return this.property(element, "innerText");
  }
  property(element, name) {
    return this.command("GET", `/element/${element}/property/${encodeURIComponent(name)}`);
  }
  attribute(element, name) {
    return this.command("GET", `/element/${element}/attribute/${encodeURIComponent(name)}`);
  }
  /** Performs W3C input action sequences (POST /actions), then releases what they left pressed. */
  async actions(sequences) {
    await this.command("POST", "/actions", { actions: sequences });
    await this.command("DELETE", "/actions");
  }
  /** A click with `button` (0 primary, 2 secondary) at the centre of `element`. */
  clickWith(element, button) {
    const origin = elementRef(element);
    return this.actions([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin, x: 0, y: 0 },
          { type: "pointerDown", button },
          { type: "pointerUp", button },
        ],
      },
    ]);
  }
  /**
   * The program's standard error: it reaches the driver's. These are the driver's lines, so a
   * few of the driver's and the web processes' own warnings are among them.
   */
  get stderrLines() {
    return this.driver.stderrLines;
  }
  /** A position in the stderr lines, for `waitForStderr(…, {since})`. */
  stderrMark() {
    return this.driver.stderrLines.length;
  }
  /** Resolves with the first stderr line matching `pattern` from index `since` on. */
  waitForStderr(pattern, { since = 0, timeout = 10000 } = {}) {
    return this.driver.waitForLine(pattern, timeout, { since });
  }
  /**
   * Dispatches the bridge event `event` (velmo:call, velmo:upload) with `detail` as its text, in
   * the page, and resolves with the first reply whose id is `id` (null: a reply that could not
   * name the call).
   */
  send(event, detail, id) {
    return this.executeAsync(
      `const [event, detail, id, done] = arguments;
       const onReply = (reply) => {
         const parsed = JSON.parse(reply.detail);
         if (parsed.id !== id) return;
         document.removeEventListener("velmo:reply", onReply);
         done(parsed);
       };
       document.addEventListener("velmo:reply", onReply);
       document.dispatchEvent(new CustomEvent(event, { detail }));`,
      event,
      detail,
      id,
    );
  }
  /** Calls the program through the page's bridge, as the front end does. */
  invoke(cmd, args = {}) {
    const id = Math.floor(Math.random() * 1e9);
    return this.send("velmo:call", JSON.stringify({ id, cmd, args }), id);
  }
  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" });
    } catch {}
  }
}

/**
 * Starts WebKitWebDriver and a session that launches the program with `--automation`.
 * `env` is the program's environment (the driver passes its own environment on). `program`
 * replaces the binary (the benchmark's bare web view). The session's `requestedAt` is the time
 * (ms since the epoch) just before the driver was asked to launch it.
 */
export async function startSession(env, { args = [], program = binary } = {}) {
  const port = await freePort();
  const driver = startProcess("WebKitWebDriver", [`--port=${port}`], { env });
  const base = `http://127.0.0.1:${port}`;
  await waitFor("WebKitWebDriver", async () => (await fetch(`${base}/status`)).ok, { timeout: 10000 });
  const requestedAt = Date.now();
  const response = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          browserName: "velmo",
          "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] },
        },
      },
    }),
  });
  const json = await response.json();
  if (!response.ok) {
    // The driver's process group holds the program it launched: neither outlives the failure.
    driver.kill();
    await driver.exited;
    throw new Error(`session not created: ${JSON.stringify(json)}`);
  }
  const session = new WebDriverSession(base, json.value.sessionId, driver);
  session.requestedAt = requestedAt;
  return session;
}
