// The panel keeps its page against navigation, and a drag starts only from a held press, on the
// real program. One program start for the file.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { listWindows, makeUserFolders, programEnv, recordingOpener, startDisplay, stopAll, waitFor, windowInfo } from "./lib/harness.mjs";
import { useService } from "./lib/service.mjs";
import { startSession } from "./lib/webdriver.mjs";

after(stopAll);

const service = useService();
let display, session, openLog;

before(async () => {
  display = await startDisplay();
  const folders = makeUserFolders();
  const opener = recordingOpener(folders.root);
  openLog = opener.log;
  session = await startSession(programEnv(display, folders, { PATH: `${opener.path}:${process.env.PATH}` }));
  await session.switchToPage("convert-panel");
  await waitFor("the panel page", () => session.execute("return document.getElementById('root')?.childElementCount > 0"));
});

const page = "velmo://localhost/index.html#/convert-panel";
const pageIsKept = async () =>
  (await session.url()) === page && (await session.execute("return window.__kept === true && !!document.getElementById('e2e-link')"));

async function addLink(href, target) {
  await session.execute(
    `document.getElementById("e2e-link")?.remove();
     const a = document.createElement("a");
     a.id = "e2e-link"; a.href = arguments[0]; a.textContent = "link";
     if (arguments[1] !== null) a.target = arguments[1];
     a.style = "position:fixed;left:10px;top:60px;z-index:99999;padding:10px;background:#fff";
     document.body.appendChild(a);
     window.__kept = true;`,
    href,
    target,
  );
}

const openedUrls = () => (existsSync(openLog) ? readFileSync(openLog, "utf8").split("\n").filter(Boolean) : []);

test("a link without a target, or one for this page, opens in the browser and the page stays", async () => {
  for (const [n, target] of [[1, null], [2, "_self"], [3, "_top"]]) {
    const url = `https://example.com/answer/${n}?q=a&r=b`;
    await addLink(url, target);
    await session.click(await session.find("#e2e-link"));
    await waitFor(`the opener to get link ${n}`, () => openedUrls().includes(url));
    assert.ok(await pageIsKept(), `target ${target}`);
  }
});

test("a script's top-level navigation away from the front end is refused and the page stays", async () => {
  const before = openedUrls().length;
  // The stand-in answers, so that navigation gets as far as its response; the other finds no host.
  for (const [target, reached] of [
    [`${service.origin}/`, async () => (await service.requests({ method: "GET", path: "/" })).length > 0],
    ["https://no-such-host.invalid/x", async () => true],
  ]) {
    await addLink("https://example.com/", null);
    await session.execute("location.href = arguments[0]", target);
    await waitFor(`the request for ${target}`, reached);
    // The refused load ends with the page in place; a later call still reaches the bridge.
    await waitFor("the bridge", async () => (await session.invoke("get_app_version")).ok);
    assert.ok(await pageIsKept(), target);
  }
  assert.equal(openedUrls().length, before, "only links go to the browser");
});

// Real pointer events of the X server, as a user's: the driver's synthetic ones bypass the toolkit.
const pointer = (...args) => spawnSync("xdotool", args, { env: { ...process.env, DISPLAY: display } });

test("a drag starts only while the press that asked for it is held", async () => {
  const panel = listWindows(display).find((w) => w.title === "Velmo");
  const info = windowInfo(display, panel.id);
  // An empty spot low in the panel's middle.
  const [x, y] = [info.x + Math.round(info.width / 2), info.y + info.height - 40];
  await session.execute(`
    window.__clicked = window.__pressed = false;
    document.addEventListener("click", () => { window.__clicked = true; }, true);`);
  // A quick click: its release came before the drag request.
  pointer("mousemove", String(x), String(y), "click", "1");
  await waitFor("the click to reach the page", () => session.execute("return window.__clicked === true"));
  const late = await session.invoke("window|start_dragging");
  assert.equal(late.ok, false, JSON.stringify(late));
  assert.match(late.error, /no mouse button is pressed/);

  // Held down, the same request starts the drag.
  await session.execute(`document.addEventListener("mousedown", () => { window.__pressed = true; }, true);`);
  pointer("mousedown", "1");
  await waitFor("the press to reach the page", () => session.execute("return window.__pressed === true"));
  const held = await session.invoke("window|start_dragging");
  pointer("mouseup", "1");
  assert.equal(held.ok, true, JSON.stringify(held));
});
