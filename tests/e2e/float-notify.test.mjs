// The clipboard front end in the real program: the float-notify notice for copied share links and
// Markdown answers (message, countdown, "转换", a restart, hiding what it rejects) and the panel's
// share-platform refresh against the stand-in service, seen through what the native watcher detects.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { stopAll, waitFor, windowInfo } from "./lib/harness.mjs";
import { startApp } from "./lib/app.mjs";
import { useService } from "./lib/service.mjs";

after(stopAll);

const service = useService();
let app;
let session;

const platformsPath = "/v11/public/share-platforms";
const added = { host: "added.example", platform: "added", name: "新增平台" };
const storeFile = () => join(app.folders.XDG_DATA_HOME, "com.velmo.desktop", "share-platforms.json");
const storedPlatforms = () => (existsSync(storeFile()) ? JSON.parse(readFileSync(storeFile(), "utf8")).platforms : undefined);
const hosts = (list) => list?.map((p) => p.host);

async function call(cmd, args = {}) {
  const reply = await session.invoke(cmd, args);
  assert.equal(reply.ok, true, `${cmd}: ${reply.error}`);
  return reply.value;
}

// The program's top-level X windows by their fixed sizes: the notice is 360 × 76 (and has no
// title), the panel 900 × 680.
function mapState(width, height) {
  const tree = spawnSync("xwininfo", ["-root", "-tree"], { env: { ...process.env, DISPLAY: app.display }, encoding: "utf8" });
  const line = tree.stdout.split("\n").find((l) => new RegExp(`^ {5}0x[0-9a-f]+ .*\\s${width}x${height}\\+`).test(l));
  return line && windowInfo(app.display, /0x[0-9a-f]+/.exec(line)[0]).mapState;
}
const noticeState = () => mapState(360, 76);
const panelState = () => mapState(900, 680);
const waitNoticeHidden = () => waitFor("the notice window to be hidden", () => noticeState() === "IsUnMapped");

// Records, inside the float-notify page, the commands it sends and the events it receives.
async function recordNoticePage() {
  await session.switchToPage("float-notify");
  await session.execute(`
    if (!window.__record) {
      window.__record = [];
      document.addEventListener("velmo:call", (e) => {
        const { cmd, args } = JSON.parse(e.detail);
        window.__record.push({ cmd, args });
      }, true);
      document.addEventListener("velmo:event", (e) => window.__record.push({ event: JSON.parse(e.detail).event }), true);
    }
    window.__record.length = 0;`);
}
const noticeRecord = () => session.execute("return window.__record");

const noticeText = () =>
  session.execute(`
    const text = document.querySelector(".float-notify__text");
    return text && { text: text.innerText, count: document.querySelector(".float-notify__countdown").innerText };`);

async function copyAndWaitForNotice(text, message) {
  await app.setClipboard(text);
  await session.switchToPage("float-notify");
  return waitFor(`the notice "${message}"`, async () => {
    const shown = await noticeText();
    return shown?.text === message && shown;
  });
}

/** The counts the notice shows from `first` on until its window hides, each one once. */
async function countsUntilHidden(first) {
  const seen = [first];
  await waitFor(
    "the notice to count down and hide",
    async () => {
      const shown = await noticeText();
      if (shown && seen.at(-1) !== shown.count) seen.push(shown.count);
      return !shown && noticeState() === "IsUnMapped";
    },
    { timeout: 12000, interval: 50 },
  );
  return seen;
}

/**
 * Whether the native watcher takes a link of `host` as a share link: copies Markdown holding such a
 * link, which the watcher reports as "link" when the host is in its list and as "markdown" otherwise.
 */
let probes = 0;
async function nativelyDetectsHost(host) {
  const nonce = `probe${++probes}x${Date.now()}`;
  await app.setClipboard(`## 检查 ${nonce}\n- 项目\nhttps://${host}/share/${nonce}`);
  await session.switchToPage("convert-panel");
  const entry = await waitFor(`the watcher to detect ${nonce}`, async () => {
    const latest = await call("get_latest_clipboard");
    return latest?.content.includes(nonce) && latest;
  });
  return entry.kind === "link";
}

/** Loads the panel page again, which refreshes the share platforms at mount. */
async function reloadPanel() {
  await session.switchToPage("convert-panel");
  await session.execute("location.reload()");
  await waitFor("the panel page to render again", () =>
    session.execute("return document.readyState === 'complete' && document.getElementById('root')?.childElementCount > 0"),
  );
}

before(async () => {
  // Root-level hooks do not wait for each other: wait for the stand-in that useService starts.
  await waitFor("the stand-in service", () => service.control, { timeout: 40000 });
  // The service publishes a platform that the float-notify page's built-in list lacks.
  const { platforms } = await service.control("GET", "/share-platforms");
  await service.control("PUT", "/share-platforms", { platforms: [...platforms, added] });
  app = await startApp();
  session = app.session;
  await waitFor("the panel's refresh to store the service's list", () => hosts(storedPlatforms())?.includes(added.host));
});

test("a window brought up for an item the page rejects is hidden once the hook is ready", async () => {
  // Natively a share link (the panel pushed the service's hosts), unknown to the float-notify page:
  // the native core creates the window, its page finds nothing to show and hides it.
  assert.equal(noticeState(), undefined, "no notice window yet");
  await app.setClipboard(`https://${added.host}/share/1`);
  await session.switchToPage("float-notify");
  await waitNoticeHidden();
  assert.equal(await session.execute("return document.getElementById('root').childElementCount"), 0);
  await session.switchToPage("convert-panel");
  assert.deepEqual(await call("get_latest_clipboard"), { content: `https://${added.host}/share/1`, kind: "link" });
});

test("a copied share link: the platform's name, a count from 5 to 1, then the window hides", async () => {
  await recordNoticePage();
  const link = "https://chat.deepseek.com/share/abc123";
  const shown = await copyAndWaitForNotice(`看看这个对话：${link}。`, "检测到 DeepSeek 分享链接，可解析转换");
  assert.equal(noticeState(), "IsViewable");
  assert.deepEqual(await countsUntilHidden(shown.count), ["5s", "4s", "3s", "2s", "1s"]);
  assert.deepEqual(
    (await noticeRecord()).filter((r) => r.cmd?.startsWith("window|")).map((r) => r.cmd),
    ["window|hide"],
  );
  // The panel, which got the item by event, reports it; the notice page reports nothing.
  const events = await service.events({ event: "desktop_clipboard_detected", wait: 1 });
  assert.deepEqual(events.map((e) => e.properties.kind), ["link"]);
});

test("转换 on a share link brings up the panel, which receives auto-parse-link", async () => {
  await session.switchToPage("convert-panel");
  await call("event|listen", { event: "auto-parse-link" });
  await session.execute(`
    window.__autoParse = 0;
    document.addEventListener("velmo:event", (e) => { if (JSON.parse(e.detail).event === "auto-parse-link") window.__autoParse++; });`);
  await call("hide_convert_panel");
  await waitFor("the panel to be hidden", () => panelState() === "IsUnMapped");

  await recordNoticePage();
  await copyAndWaitForNotice("https://www.kimi.com/share/dialog", "检测到 Kimi 分享链接，可解析转换");
  // VELMO_E2E_SCREENSHOT=file.png keeps a picture of the screen with the notice on it, once it has
  // slid in.
  if (process.env.VELMO_E2E_SCREENSHOT) {
    await waitFor("the count at 4", async () => (await noticeText())?.count === "4s");
    execFileSync("import", ["-window", "root", process.env.VELMO_E2E_SCREENSHOT], { env: { ...process.env, DISPLAY: app.display } });
  }
  await session.click(await session.find(".float-notify__btn-convert"));
  await waitNoticeHidden();
  await waitFor("the panel to be shown", () => panelState() === "IsViewable");
  const calls = (await noticeRecord()).filter((r) => r.cmd === "open_convert_panel");
  assert.deepEqual(calls.map((r) => r.args), [{ autoParseLink: true }]);

  await session.switchToPage("convert-panel");
  await waitFor("auto-parse-link in the panel", () => session.execute("return window.__autoParse === 1"));
});

test("a copied Markdown answer: its message, and 转换 opens the panel without auto-parse-link", async () => {
  await recordNoticePage();
  await copyAndWaitForNotice("## 项目周报\n\n1. 本周进展\n2. 下周计划\n\n**总结**：进度正常。", "检测到 AI 回答，可转换为文档");
  await session.click(await session.find(".float-notify__btn-convert"));
  await waitNoticeHidden();
  const calls = (await noticeRecord()).filter((r) => r.cmd === "open_convert_panel");
  assert.deepEqual(calls.map((r) => r.args), [{ autoParseLink: false }]);
});

test("a second item while the count shows 2 restarts it at 5 with the new message", async () => {
  await copyAndWaitForNotice("https://yiyan.baidu.com/share/abc123", "检测到 文心一言 分享链接，可解析转换");
  await waitFor("the count at 2", async () => (await noticeText())?.count === "2s", { interval: 50 });
  const restarted = await copyAndWaitForNotice("# 回答\n- 第一点\n- 第二点", "检测到 AI 回答，可转换为文档");
  assert.deepEqual(await countsUntilHidden(restarted.count), ["5s", "4s", "3s", "2s", "1s"]);
});

test("an item the page rejects, arriving while no notice shows, hides the window the native core showed", async () => {
  await recordNoticePage();
  // Markdown to the native watcher (U+0085 is white space there), not to the page.
  await app.setClipboard("#\u0085标题\n- 项目");
  await waitFor("the page to hide its window after the rejected item", async () => {
    const record = await noticeRecord();
    const detected = record.findIndex((r) => r.event === "clipboard-detected");
    return detected >= 0 && record.slice(detected).some((r) => r.cmd === "window|hide");
  });
  await waitNoticeHidden();
  assert.equal(await noticeText(), null);
});

test("the refresh: a stored list is used and pushed while the service cannot be reached", async () => {
  const stored = [
    { host: "stored.example", platform: "stored", name: "存储平台" },
    { host: "chat.deepseek.com", platform: "deepseek", name: "DeepSeek" },
  ];
  await session.switchToPage("convert-panel");
  const rid = await call("store|load", { path: "share-platforms.json", options: { autoSave: false, defaults: {} } });
  await call("store|set", { rid, key: "platforms", value: stored });
  await call("store|save", { rid });
  await service.control("POST", "/faults", { path: platformsPath, drop: true });

  await reloadPanel();
  await service.requests({ path: platformsPath, wait: 1 });
  assert.equal(await nativelyDetectsHost("stored.example"), true);
  assert.equal(await nativelyDetectsHost("yb.tencent.com"), false, "a built-in host missing from the stored list");
  assert.deepEqual(storedPlatforms(), stored);
});

test("the refresh: a valid service list replaces the stored one, is stored and pushed", async () => {
  const served = [
    { host: "chat.deepseek.com", platform: "deepseek", name: "DeepSeek" },
    { host: "www.kimi.com", platform: "kimi", name: "Kimi" },
    added,
  ];
  await service.control("PUT", "/share-platforms", { platforms: served });
  await reloadPanel();
  await waitFor("the service's list in the store file", () => hosts(storedPlatforms())?.join() === hosts(served).join());
  // The push follows the store's save, so the watcher has the new list by now.
  assert.equal(await nativelyDetectsHost("yb.tencent.com"), false, "a built-in host the service left out");
  assert.equal(await nativelyDetectsHost("stored.example"), false);
  assert.equal(await nativelyDetectsHost(added.host), true);
});

test("the refresh: an empty list or a row without name is ignored; the stored list stays in force", async () => {
  const before = storedPlatforms();
  for (const platforms of [[], [{ host: "nameless.example", platform: "nameless" }]]) {
    await service.control("DELETE", "/faults");
    await service.control("DELETE", "/requests");
    await service.control("POST", "/faults", { path: platformsPath, body: { success: true, code: 0, message: "", data: { platforms } } });
    await reloadPanel();
    await service.requests({ path: platformsPath, wait: 1 });
    assert.equal(await nativelyDetectsHost(added.host), true, JSON.stringify(platforms));
    assert.equal(await nativelyDetectsHost("nameless.example"), false);
    assert.deepEqual(storedPlatforms(), before);
  }
});

test("the refresh: a store that cannot be saved is silent; the service list is still used", async () => {
  // The data folder becomes a file, so the store's save fails; it is put back afterwards.
  const dataDir = join(app.folders.XDG_DATA_HOME, "com.velmo.desktop");
  const kept = readFileSync(storeFile(), "utf8");
  const served = [{ host: "fresh.example", platform: "fresh", name: "新的" }];
  await service.control("PUT", "/share-platforms", { platforms: served });
  const saved = join(app.folders.root, "data-dir-kept");
  execFileSync("mv", [dataDir, saved]);
  try {
    execFileSync("touch", [dataDir]);
    await reloadPanel();
    await service.requests({ path: platformsPath, wait: 1 });
    await waitFor("the service's list in the watcher", () => nativelyDetectsHost("fresh.example"));
  } finally {
    rmSync(dataDir, { force: true });
    execFileSync("mv", [saved, dataDir]);
  }
  assert.equal(readFileSync(storeFile(), "utf8"), kept);
});
