// The real program on systems whose stores cannot be used: no credential store at all, a credential
// store that never answers, and a "settings.json" that cannot be read. Each test starts a program
// of its own, on one display.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDisplay, stopAll, waitFor } from "./lib/harness.mjs";
import { startApp } from "./lib/app.mjs";
import { panelPage } from "./lib/panel.mjs";
import { useService } from "./lib/service.mjs";

after(stopAll);

const service = useService();
let display;

before(async () => {
  display = await startDisplay();
});

test("without a credential store, a sign-in says so in the login overlay, which stays open, signed out", async () => {
  const app = await startApp({ display, keyring: false });
  const page = panelPage(app.session);
  await page.waitText(".cv-login__tip", "登录后即可开始转换");
  await service.control("POST", "/pages", { login: { autoLogin: { phone: "13800000000", password: "velmo-test" } } });
  await page.click("登录账号", ".cv-login");
  await page.waitText(".overlay-card--login .login-error", "系统凭据存储不可用，无法保存登录状态", 20000);
  // The service's page did sign in; only the program could not keep the session.
  assert.equal((await service.requests({ path: "/v11/login", method: "POST" })).length, 1);
  assert.equal(await page.exists('.overlay-card--login iframe[title="Velmo登录"]'), true);
  assert.equal(await page.exists(".cv-login"), true);
});

test("a credential store that never answers: the panel goes on signed out while its read still waits", async () => {
  const app = await startApp({ display, keyring: "silent" });
  const page = panelPage(app.session);
  // One read of such a store takes the better part of a minute before it gives up.
  await page.waitText(".cv-login__tip", "登录后即可开始转换");
  assert.equal(app.keyring.ended, undefined, "the silent service still holds the call");
  await app.setClipboard("# 仍可预览\n\n- 未登录也能看");
  await page.waitText(".md-preview h1", "仍可预览");
});

test("an unreadable settings.json: the settings overlay says once that changes are not saved", async () => {
  const broken = "{ not json";
  let file;
  const app = await startApp({
    display,
    prepare: (folders) => {
      const dir = join(folders.XDG_DATA_HOME, "com.velmo.desktop");
      mkdirSync(dir, { recursive: true, mode: 0o700 });
      file = join(dir, "settings.json");
      writeFileSync(file, broken);
    },
  });
  const { session } = app;
  const page = panelPage(session);
  await page.click("设置", ".win-header");
  const listening = '.settings-row__input[aria-label="剪贴板监听"]';
  await waitFor("the settings loaded", () => session.execute(`return document.querySelector('${listening}')?.disabled === false`));
  await page.waitText(".settings__warning", "设置文件无法读写，更改不会被保存");
  const [row] = await session.findAll("label.settings-row");
  await session.click(row);
  await waitFor("the switch off", () => session.execute(`return document.querySelector('${listening}').checked === false`));
  assert.equal(await session.execute("return document.querySelectorAll('.settings__warning').length"), 1);
  assert.equal(readFileSync(file, "utf8"), broken);
});
