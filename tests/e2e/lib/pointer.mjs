// Real X input, as a person gives it: the program's windows found on the X screen, an element's page
// box turned into screen coordinates, presses held as a hand holds them, a real move before a drag,
// real keys. A native window drag or a focus change that swallows a press shows up here as it does
// for a user, where `element.click()` would go straight to the page.
import { execFile, spawnSync } from "node:child_process";
import { promisify } from "node:util";
import { startProcess, waitFor, windowInfo, xprop } from "./harness.mjs";
import { elementRef } from "./webdriver.mjs";

const run = promisify(execFile);

/** How long a hand holds a mouse button down for a click. */
export const humanHoldMs = 120;

// WebKitWebDriver's element references ("node-" and a UUID), which no CSS selector looks like.
const isElementId = (target) => /^node-[0-9a-f]{8}-[0-9a-f-]+$/i.test(target);

/**
 * A window manager (openbox) on `display`, for tests where focus and window moves matter as on a
 * desktop; resolves once it manages the screen. Start it before the program.
 */
export async function startWindowManager(display, folders) {
  const { root, ...xdg } = folders;
  const wm = startProcess("openbox", ["--sm-disable"], { env: { PATH: process.env.PATH, DISPLAY: display, ...xdg } });
  const managing = () => /window id # 0x/.test(spawnSync("xprop", ["-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" }).stdout);
  const ended = wm.exited.then(async (status) => {
    // Its last words come after the exit.
    await new Promise((resolve) => wm.child.once("close", resolve));
    const server = spawnSync("xdpyinfo", ["-display", display], { encoding: "utf8" }).status === 0 ? "up" : "gone";
    throw new Error(`openbox ended (${JSON.stringify(status)}, display ${display} ${server}): ${wm.stderrLines.join(" | ")}`);
  });
  await Promise.race([ended, waitFor("the window manager to manage the screen", managing)]);
  ended.catch(() => undefined);
  return wm;
}

/**
 * A plain X client window that records the keys it receives (xev), placed at `geometry`: the
 * editor a person types in while the program runs. → {id, typed(), focusOuts()}
 */
export async function startTypingWindow(display, geometry = "420x260+40+40") {
  const xev = startProcess("stdbuf", ["-oL", "xev", "-geometry", geometry, "-name", "velmo-e2e-typing", "-event", "keyboard", "-event", "focus", "-event", "structure"], {
    env: { PATH: process.env.PATH, DISPLAY: display },
  });
  const id = await waitFor("the typing window", () => /^Outer window is (0x[0-9a-f]+)/m.exec(xev.stdoutLines.join("\n"))?.[1]);
  await waitFor("the typing window to be mapped", () => windowInfo(display, id).mapState === "IsViewable");
  // Only key presses count; each block of xev's output starts with the event's name.
  const events = () => {
    const found = [];
    let current;
    for (const line of xev.stdoutLines) {
      const head = /^(\w+) event,/.exec(line);
      if (head) current = head[1];
      const text = /XLookupString gives \d+ bytes: (?:\(\w+\) )?"(.*)"$/.exec(line);
      if (text && current === "KeyPress") found.push(text[1]);
      if (current === "FocusOut" && /mode NotifyNormal,/.test(line)) found.push({ focusOut: true });
    }
    return found;
  };
  return {
    id,
    /** The text of the key presses received so far. */
    typed: () => events().filter((e) => typeof e === "string").join(""),
    /** How often the window lost the keyboard focus. */
    focusOuts: () => events().filter((e) => e.focusOut).length,
  };
}

/**
 * The pop-up menus on the screen: mapped override-redirect windows of the menu types, as the web
 * view's own context menu is. → ["0x…", …]
 */
export function popupMenus(display) {
  const env = { PATH: process.env.PATH, DISPLAY: display };
  const children = spawnSync("xwininfo", ["-root", "-children"], { env, encoding: "utf8" }).stdout;
  return [...children.matchAll(/^\s+(0x[0-9a-f]+) /gm)]
    .map((m) => m[1])
    .filter((id) => {
      const info = spawnSync("xwininfo", ["-id", id], { env, encoding: "utf8" }).stdout;
      if (!/Map State: IsViewable/.test(info) || !/Override Redirect State: yes/.test(info)) return false;
      return /_NET_WM_WINDOW_TYPE_(POPUP_|DROPDOWN_)?MENU/.test(xprop(display, id, "_NET_WM_WINDOW_TYPE"));
    });
}

/** Saves a picture of the whole screen to `path` (PNG). */
export function screenshot(display, path) {
  const shot = spawnSync("import", ["-display", display, "-window", "root", path], { encoding: "utf8" });
  if (shot.status !== 0) throw new Error(`import failed: ${shot.stderr}`);
  return path;
}

/** Real pointer and keyboard for the program of `app` (from `startApp`), on its display. */
export function realInput(app) {
  const { session, display } = app;
  const env = { PATH: process.env.PATH, DISPLAY: display };
  const xdotool = (...args) => run("xdotool", args.map(String), { env, timeout: 20000 });

  /** The X window of a page of the program ("convert-panel", "float-notify"), once it is viewable. */
  const windowOf = (page) =>
    waitFor(`the ${page} window on the screen`, async () => {
      const { stdout } = await xdotool("search", "--onlyvisible", "--classname", "velmo").catch(() => ({ stdout: "" }));
      for (const decimal of stdout.split("\n").filter(Boolean)) {
        const id = `0x${Number(decimal).toString(16)}`;
        if (xprop(display, id, "WM_WINDOW_ROLE").endsWith(`"${page}"`)) return id;
      }
      return undefined;
    });

  const currentPage = () => session.execute("return location.hash.slice(2)");

  /** The screen position of the current page's window (its client area). */
  const windowPosition = async (page) => {
    const { x, y } = windowInfo(display, await windowOf(page ?? (await currentPage())));
    return { x, y };
  };

  /**
   * The screen point at fraction (`fx`, `fy`) of the element's box (`target`: a CSS selector or an
   * element reference of the current page), scrolled into view first.
   */
  async function screenPoint(target, { fx = 0.5, fy = 0.5 } = {}) {
    const element = isElementId(target) ? target : await session.waitForElement(target);
    const box = await session.execute(
      `const e = arguments[0];
       e.scrollIntoView({ block: "nearest", inline: "nearest" });
       const r = e.getBoundingClientRect();
       return { left: r.left, top: r.top, width: r.width, height: r.height, ratio: devicePixelRatio };`,
      elementRef(element),
    );
    const origin = await windowPosition();
    return {
      x: Math.round(origin.x + (box.left + box.width * fx) * box.ratio),
      y: Math.round(origin.y + (box.top + box.height * fy) * box.ratio),
    };
  }

  // Arrives at (x, y) from a few pixels away, as a hand does, so that the page sees the pointer
  // come over the element before anything is pressed.
  const approach = (x, y) => ["mousemove", x - 7, y - 4, "sleep", 0.03, "mousemove", x, y, "sleep", 0.06];

  const input = {
    windowOf,
    windowPosition,
    screenPoint,

    /** Rests the pointer on the element. */
    async hover(target, where) {
      const { x, y } = await screenPoint(target, where);
      await xdotool(...approach(x, y));
    },

    /** Moves the pointer to a screen point away from the program's windows. */
    moveAway: (x = 8, y = 8) => xdotool("mousemove", x, y, "sleep", 0.05),

    /**
     * A click with a real button (1 primary, 3 secondary) held `holdMs` at the element, or at the
     * screen point {x, y}.
     */
    async press(target, { button = 1, holdMs = humanHoldMs, fx, fy } = {}) {
      const { x, y } = target.x === undefined ? await screenPoint(target, { fx, fy }) : target;
      await xdotool(...approach(x, y), "mousedown", button, "sleep", holdMs / 1000, "mouseup", button, "sleep", 0.03);
    },

    /** A right-button click at the element. */
    rightPress: (target, where) => input.press(target, { button: 3, ...where }),

    /**
     * Presses the primary button at the element (or at the screen point {x, y}), moves by (dx, dy)
     * in small steps with it held, and lets go.
     */
    async drag(target, dx, dy, { steps = 10, fx, fy } = {}) {
      const { x, y } = target.x === undefined ? await screenPoint(target, { fx, fy }) : target;
      const moves = [];
      for (let i = 1; i <= steps; i++) moves.push("mousemove", Math.round(x + (dx * i) / steps), Math.round(y + (dy * i) / steps), "sleep", 0.03);
      await xdotool(...approach(x, y), "mousedown", 1, "sleep", 0.1, ...moves, "sleep", 0.1, "mouseup", 1, "sleep", 0.05);
    },

    /** The screen point of a point in the current page's viewport. */
    async pagePoint(x, y) {
      const origin = await windowPosition();
      const ratio = await session.execute("return devicePixelRatio");
      return { x: Math.round(origin.x + x * ratio), y: Math.round(origin.y + y * ratio) };
    },

    /** Real key strokes to whatever window has the keyboard focus, e.g. key("Return"), key("ctrl+c"). */
    key: (...keys) => xdotool("key", "--delay", 60, ...keys),

    /** Types `text` with real key strokes into the focused window. */
    type: (text) => xdotool("type", "--delay", 40, text),

    /** The X id of the window that has the keyboard focus ("0x…"). */
    async focusedWindow() {
      const { stdout } = await xdotool("getwindowfocus");
      return `0x${Number(stdout.trim()).toString(16)}`;
    },
  };
  return input;
}
