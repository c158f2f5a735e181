// The session with the service on the real program: sign-in through the service's login page in the
// frame, the tokens in the Secret Service across restarts, renewal and refusal of the token, an
// unreachable service, the move out of an earlier install's "auth.json", `auth-changed` reaching
// the float-notify page's session, the account overlay, and the usage events as the stand-in
// records them.
//
// The tests run in order on one set of folders, one keyring and one stand-in: each starts where the
// previous one left the program.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { filesContaining, findProgramPid, makeUserFolders, programEnv, recordingOpener, startDisplay, stopAll, waitFor } from "./lib/harness.mjs";
import { clearClipboard, setClipboard, startKeyring, startSessionBus } from "./lib/desktop.mjs";
import { startService } from "./lib/service.mjs";
import { startSession } from "./lib/webdriver.mjs";

const run = promisify(execFile);

after(stopAll);

let service, display, folders, bus, env, session;
const sessions = [];

const dataDir = () => join(folders.XDG_DATA_HOME, "com.velmo.desktop");
const readStoreFile = (name) => JSON.parse(readFileSync(join(dataDir(), name), "utf8"));
const writeStoreFile = (name, value) => writeFileSync(join(dataDir(), name), JSON.stringify(value, null, 2));

// The program's items in the Secret Service, read beside the program.
async function keyringItem(item) {
  try {
    const { stdout } = await run("secret-tool", ["lookup", "application", "com.velmo.desktop", "item", item], {
      env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: bus.address },
    });
    return stdout;
  } catch (error) {
    if (error.code === 1) return null; // no such item
    throw error;
  }
}
const keyringTokens = async () => ({ token: await keyringItem("access_token"), refresh: await keyringItem("refresh_token") });

async function storeInKeyring(item, value) {
  // With the schema name that the program's look-ups match on.
  const attributes = ["xdg:schema", "com.velmo.desktop.Session", "application", "com.velmo.desktop", "item", item];
  const child = execFile("secret-tool", ["store", "--label", `e2e ${item}`, ...attributes], {
    env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: bus.address },
  });
  child.stdin.end(value);
  await new Promise((resolve, reject) => child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool store: ${code}`)))));
}

async function clearKeyring() {
  for (const item of ["access_token", "refresh_token"])
    await run("secret-tool", ["clear", "application", "com.velmo.desktop", "item", item], {
      env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: bus.address },
    });
}

async function startProgram() {
  // Under load the driver may ask for the panel's web view before the program has opened it and give
  // up at once ("failed to create a new browsing context"); a second launch then succeeds.
  for (let attempt = 1; ; attempt++) {
    try {
      session = await startSession(env);
      break;
    } catch (error) {
      if (attempt === 3 || !/session not created/.test(error.message)) throw error;
      await waitFor("the failed launch to end", () => findProgramPid(folders) === undefined, { timeout: 30000 });
    }
  }
  sessions.push(session);
  await session.switchToPage("convert-panel");
  await waitFor("the panel page", () => session.execute("return document.getElementById('root')?.childElementCount > 0"));
}

async function stopProgram() {
  await session.close();
  await waitFor("the program to end", () => findProgramPid(folders) === undefined, { timeout: 30000 });
}

async function restartProgram() {
  await stopProgram();
  await startProgram();
}

/** The panel once the initial check has ended: "in" with the account button only, "out" with the sign-in prompt. */
async function panelState() {
  return waitFor("the panel after its check", () =>
    session.execute(`
      if (!document.querySelector('.win-header__btn[aria-label="账户"]')) return null;
      return document.querySelector('.cv-login') ? "out" : "in";`),
  );
}

async function waitForPanelState(expected) {
  await waitFor(`the panel signed ${expected}`, async () => (await panelState()) === expected);
}

/** The first element matching `css` whose text is `text`. */
async function byText(css, text) {
  return waitFor(`${css} "${text}"`, async () => {
    const found = await session.execute(
      "return [...document.querySelectorAll(arguments[0])].find((e) => e.innerText.trim() === arguments[1]) ?? null",
      css,
      text,
    );
    return found && Object.values(found)[0];
  });
}

const clickText = async (css, text) => session.click(await byText(css, text));
// A click first: a field in a window that does not have the focus is not focusable for typing.
async function typeInto(element, text) {
  await session.click(element);
  await session.command("POST", `/element/${element}/value`, { text });
}
const present = (css) => session.execute("return !!document.querySelector(arguments[0])", css);

async function signInThroughLoginPage(phone = "13800000000", password = "velmo-test", { frameHeight } = {}) {
  await clickText(".cv-login button", "登录账号");
  const frame = await session.waitForElement('.overlay-card--login iframe[title="Velmo登录"]');
  if (frameHeight) await waitFor(`the frame ${frameHeight} high`, async () => (await session.property(frame, "offsetHeight")) === frameHeight);
  await session.switchToFrame(frame);
  await waitFor("the login page to load", () => session.execute("return document.readyState === 'complete' && !!document.getElementById('phone')"));
  await typeInto(await session.find("#phone"), phone);
  await typeInto(await session.find("#password"), password);
  await session.click(await session.find("#login-submit"));
  await session.switchToParentFrame();
  await waitFor("the login overlay to close", async () => !(await present(".overlay-card--login")));
}

async function openAccount() {
  await session.click(await session.find('.win-header__btn[aria-label="账户"]'));
  return session.waitForElement(".overlay-card--account");
}

async function closeOverlay() {
  await session.click(await session.find(".overlay-card .overlay-close"));
  await waitFor("the overlay to close", async () => !(await present(".overlay-backdrop")));
}

/** The sequence number of the last request the stand-in received, for `since`. */
async function requestMark() {
  return (await service.requests()).at(-1)?.seq ?? 0;
}

const liveTokensOf = async (userId) =>
  (await service.control("GET", "/state")).accessTokens.filter((t) => t.userId === userId && !t.expired && !t.revoked).map((t) => t.token);

// Every token the keyring held in this file, for the check that none leaks.
const seenTokens = new Set();
async function rememberKeyringTokens() {
  const { token, refresh } = await keyringTokens();
  for (const value of [token, refresh]) if (value) seenTokens.add(value);
}

before(async () => {
  service = await startService();
  await service.reset();
  display = await startDisplay();
  folders = makeUserFolders();
  bus = await startSessionBus(folders);
  await startKeyring(bus, folders);
  const opener = recordingOpener(folders.root);
  env = programEnv(display, folders, { ...bus.env, PATH: `${opener.path}:${process.env.PATH}` });
  await startProgram();
});

test("the first start reports the installation and the day's activity, signed out", async () => {
  assert.equal(await panelState(), "out");
  const events = await waitFor("two usage events", async () => {
    const list = await service.events();
    return list.length >= 2 && list;
  });
  assert.deepEqual(events.map((e) => e.event).sort(), ["desktop_active", "desktop_install"]);
  const { device_id } = readStoreFile("auth.json");
  assert.match(device_id, /^desktop_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  for (const event of events) {
    assert.deepEqual(Object.keys(event), ["event", "platform", "user_id", "session_id", "properties"]);
    assert.equal(event.platform, 5);
    assert.equal(event.user_id, 0);
    assert.match(event.session_id, /^sess_[0-9a-f-]{36}$/);
    assert.deepEqual(event.properties, { device_id, os: "", app_version: "1.0.0" });
  }
  const logged = await service.requests({ path: "/v11/log" });
  assert.ok(logged.every((r) => !r.headers.authorization));
  const today = new Date();
  const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, "0")}-${String(today.getDate()).padStart(2, "0")}`;
  assert.deepEqual(readStoreFile("track.json"), { installed: true, last_active: day });
});

// Calls a function of the page's own modules, reached through the module that test builds add.
function inPage(name, ...args) {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     import("/assets/e2e-modules.js")
       .then((page) => page[name](...args))
       .then((value) => done({ ok: true, value: value ?? null }), (error) => done({ ok: false, error: String(error?.message ?? error) }));`,
    name,
    args,
  );
}

test("signing in through the login page reaches the float-notify page's session through auth-changed", async () => {
  // A copied share link brings up the float-notify window; its page's session listens, as a
  // component of that page using the session would have it.
  await setClipboard(display, "https://chat.deepseek.com/share/abc123");
  await session.switchToPage("float-notify");
  assert.equal((await inPage("startAuthListener")).ok, true);
  assert.deepEqual((await inPage("getAuthSnapshot")).value, { token: "", isLoggedIn: false, isChecking: true });
  await session.switchToPage("convert-panel");

  // The page asks for more height than the overlay gives it: the frame stops at 560 pixels.
  await service.control("POST", "/pages", { login: { height: 900 } });
  await signInThroughLoginPage(undefined, undefined, { frameHeight: 560 });
  await service.control("POST", "/pages", { login: { height: null } });
  await waitForPanelState("in");
  const { token, refresh } = await keyringTokens();
  assert.deepEqual(await liveTokensOf(10001), [token]);
  assert.ok(refresh);
  await rememberKeyringTokens();

  // The login page got the device identifier in its address.
  const { device_id } = readStoreFile("auth.json");
  const [page] = await service.requests({ path: "/user/index/login-panel-simple" });
  assert.deepEqual(page.query, { embed: "1", source: "desktop", device_id });
  const [login] = await service.events({ event: "desktop_login", wait: 1 });
  assert.equal(login.properties.device_id, device_id);

  // Once the sign-in is validated, usage events carry the user's id.
  await service.requests({ path: "/v11/get-user-info", wait: 1 });
  await waitFor("the user id in usage events", async () => {
    await inPage("track", "e2e_probe");
    const probes = await service.events({ event: "e2e_probe" });
    return probes.at(-1)?.user_id === 10001;
  });

  await session.switchToPage("float-notify");
  const snapshot = await waitFor("the float-notify page signed in", async () => {
    const { value } = await inPage("getAuthSnapshot");
    return value?.isLoggedIn && value;
  });
  assert.deepEqual(snapshot, { token, isLoggedIn: true, isChecking: false });
  await session.switchToPage("convert-panel");
  await clearClipboard(display);
});

test("after a restart the user is still signed in; the tokens are in the keyring, auth.json holds only device_id", async () => {
  const tokens = await keyringTokens();
  const { device_id } = readStoreFile("auth.json");
  const since = await requestMark();
  await restartProgram();
  assert.equal(await panelState(), "in");
  assert.deepEqual(await keyringTokens(), tokens);
  assert.deepEqual(readStoreFile("auth.json"), { device_id });
  const [check] = await service.requests({ path: "/v11/get-user-info", since, wait: 1 });
  assert.equal(check.headers.authorization, `Bearer ${tokens.token}`);
  // Same local day: no second daily-active event.
  const count = async (event) => (await service.events({ event })).length;
  assert.deepEqual([await count("desktop_install"), await count("desktop_active"), await count("desktop_login")], [1, 1, 1]);
});

test("an expired access token is renewed once and the request succeeds with the new one", async () => {
  const before = await keyringTokens();
  const since = await requestMark();
  await service.control("POST", "/tokens/expire", {});
  await openAccount();
  await byText(".account-name", "Velmo测试");
  const refreshes = await service.requests({ path: "/v11/refresh-token", since });
  assert.equal(refreshes.length, 1);
  assert.deepEqual(Object.keys(refreshes[0].body), ["token", "refreshToken", "deviceId"]);
  assert.deepEqual(refreshes[0].body, { token: before.token, refreshToken: before.refresh, deviceId: readStoreFile("auth.json").device_id });
  assert.equal(refreshes[0].headers.authorization, undefined);
  const after = await keyringTokens();
  assert.notEqual(after.token, before.token);
  assert.notEqual(after.refresh, before.refresh);
  assert.deepEqual(await liveTokensOf(10001), [after.token]);
  // The refused request, its retry with the new token; the profile is asked again for the new token.
  const infos = await service.requests({ path: "/v11/get-user-info", since });
  assert.deepEqual(infos.slice(0, 2).map((r) => [r.headers.authorization, r.status]), [
    [`Bearer ${before.token}`, 401],
    [`Bearer ${after.token}`, 200],
  ]);
  assert.ok(infos.slice(2).every((r) => r.headers.authorization === `Bearer ${after.token}` && r.status === 200));
  await rememberKeyringTokens();

  // The next request presents the new token without another renewal.
  await clickText(".account-tab", "导出记录");
  await byText(".account-record__title", (await service.control("GET", "/state")).records[10001][0].display_name);
  const [records] = await service.requests({ path: "/v11/my-convert-record", since });
  assert.equal(records.headers.authorization, `Bearer ${after.token}`);
  assert.equal((await service.requests({ path: "/v11/refresh-token", since })).length, 1);
  await closeOverlay();
});

test("the account overlay: profile, statistics, records; a record downloaded twice; 打开文件; sign-out", async () => {
  const { records } = await service.control("GET", "/state");
  const mine = records[10001];
  await openAccount();
  await byText(".account-name", "Velmo测试");
  await byText(".account-id", "ID: 10001");
  const avatar = await session.find(".account-avatar img");
  assert.equal(await session.attribute(avatar, "alt"), "Velmo测试头像");
  const stats = await session.text(await session.find(".account-card--stats"));
  assert.match(stats, new RegExp(`累计转换\\s*${mine.length}\\s*篇文档`));
  assert.match(stats, /预计节约\s*2\.5\s*小时/);
  assert.match(await session.text(await session.find(".account-card--joined")), /注册时间[\s\S]*加入Velmo的时间/);

  await clickText(".account-tab", "导出记录");
  await byText(".account-record__title", mine[0].display_name);
  const titles = await session.execute("return [...document.querySelectorAll('.account-record__title')].map((e) => e.innerText)");
  assert.deepEqual(titles, mine.map((r) => r.display_name));

  // The Word record, twice: the second copy gets a number, nothing is overwritten.
  const word = mine.findIndex((r) => r.convert_type === "word");
  const download = async () => {
    const buttons = await session.findAll(".account-record__download");
    await session.click(buttons[word]);
    return byText(".account-notice__text", await waitFor("the success notice", () =>
      session.execute("const n = document.querySelector('.account-notice__text'); return n && n.innerText.startsWith('下载成功：') && n.innerText"),
    ));
  };
  await download();
  const firstName = (await session.text(await session.find(".account-notice__text"))).replace("下载成功：", "");
  await download();
  const downloads = join(folders.HOME, "Downloads");
  const files = await waitFor("two saved files", () => {
    const names = existsSync(downloads) ? readdirSync(downloads).sort() : [];
    return names.length === 2 && names;
  });
  const secondName = (await session.text(await session.find(".account-notice__text"))).replace("下载成功：", "");
  assert.notEqual(secondName, firstName);
  assert.deepEqual(files, [firstName, secondName].sort());
  const stem = firstName.replace(/\.docx$/, "");
  assert.match(secondName, new RegExp(`^${stem.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}.*\\d.*\\.docx$`));
  const original = await service.client.get(mine[word].remote_file_name);
  for (const name of files) assert.ok(readFileSync(join(downloads, name)).equals(original.body), name);

  // "打开文件" hands the saved file to the system's opener.
  const openLog = join(folders.root, "xdg-open.log");
  await clickText(".account-notice__open", "打开文件");
  const opened = await waitFor("the opener to run", () => existsSync(openLog) && readFileSync(openLog, "utf8"));
  assert.equal(opened.trim().split("\n").at(-1), join(downloads, secondName));

  await clickText(".account-tab", "账号信息");
  await clickText(".account-signout", "退出登录");
  await waitFor("the overlay to close", async () => !(await present(".overlay-backdrop")));
  await waitForPanelState("out");
  assert.deepEqual(await keyringTokens(), { token: null, refresh: null });
  // Signed out, the account button opens the login overlay.
  await session.click(await session.find('.win-header__btn[aria-label="账户"]'));
  await session.waitForElement(".overlay-card--login");
  await session.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
  await waitFor("the login overlay to close", async () => !(await present(".overlay-backdrop")));
});

test("a refused refresh ends the session: signed out and both keyring items gone", async () => {
  await signInThroughLoginPage();
  await waitForPanelState("in");
  await rememberKeyringTokens();
  const since = await requestMark();
  await service.control("POST", "/tokens/expire", { refresh: true });
  await openAccount();
  await byText(".account-empty", "暂无账户信息");
  await waitForPanelState("out");
  assert.deepEqual(await keyringTokens(), { token: null, refresh: null });
  const refreshes = await service.requests({ path: "/v11/refresh-token", since });
  assert.deepEqual(refreshes.map((r) => r.status), [401]);
  await closeOverlay();
});

test("the service unreachable at start: signed out, the tokens stay; with the service back, signed in again", async () => {
  const pair = await service.control("POST", "/sessions", {});
  await storeInKeyring("access_token", pair.access_token);
  await storeInKeyring("refresh_token", pair.refresh_token);
  seenTokens.add(pair.access_token).add(pair.refresh_token);
  await service.control("POST", "/faults", { path: "*", host: "origin", drop: true });
  await restartProgram();
  await waitForPanelState("out");
  assert.deepEqual(await keyringTokens(), { token: pair.access_token, refresh: pair.refresh_token });

  await service.control("DELETE", "/faults");
  await restartProgram();
  await waitForPanelState("in");
  assert.deepEqual(await keyringTokens(), { token: pair.access_token, refresh: pair.refresh_token });
});

test("an earlier install's auth.json with the tokens keeps the user signed in and is left with device_id only", async () => {
  const pair = await service.control("POST", "/sessions", {});
  seenTokens.add(pair.access_token).add(pair.refresh_token);
  await stopProgram();
  await clearKeyring();
  const { device_id } = readStoreFile("auth.json");
  writeStoreFile("auth.json", { device_id, token: pair.access_token, refresh_token: pair.refresh_token });
  const since = await requestMark();
  await startProgram();
  await waitForPanelState("in");
  assert.deepEqual(await keyringTokens(), { token: pair.access_token, refresh: pair.refresh_token });
  assert.deepEqual(readStoreFile("auth.json"), { device_id });
  const [check] = await service.requests({ path: "/v11/get-user-info", since, wait: 1 });
  assert.equal(check.headers.authorization, `Bearer ${pair.access_token}`);
});

test("a new local day reports activity once; a failing usage endpoint changes nothing visible", async () => {
  await service.control("POST", "/faults", { path: "/v11/log", status: 500 });
  writeStoreFile("track.json", { installed: true, last_active: "2020-01-01" });
  const since = await requestMark();
  await restartProgram();
  await waitForPanelState("in");
  const active = async () => (await service.requests({ path: "/v11/log", since })).filter((r) => r.body?.event === "desktop_active");
  const [posted] = await waitFor("the daily-active event", async () => (await active()).length && active());
  assert.equal(posted.status, 500);
  await openAccount();
  await byText(".account-name", "Velmo测试");
  await closeOverlay();
  assert.equal(readStoreFile("track.json").last_active === "2020-01-01", false);

  await service.control("DELETE", "/faults");
  await restartProgram();
  await waitForPanelState("in");
  assert.equal((await active()).length, 1);
});

test("no token in a log line, a store file or a request address", async () => {
  assert.ok(seenTokens.size >= 6);
  assert.deepEqual(filesContaining(folders.root, [...seenTokens]), []);
  for (const token of seenTokens) {
    for (const run of sessions) assert.equal(run.stderrLines.some((line) => line.includes(token)), false);
    assert.equal((await service.requests()).some((r) => r.url.includes(token)), false);
  }
});
