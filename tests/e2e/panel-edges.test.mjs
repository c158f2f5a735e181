// The panel's side roads on the real program: a share link while signed out, typing by hand after a
// failed parse, the link card's and the text area's layout, and signing out when the profile cannot
// be had. The tests run in order on one program: each starts where the previous one left it.
import { test, after, afterEach, before } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { listWindows, stopAll, waitFor } from "./lib/harness.mjs";
import { startServiceAndPanel } from "./lib/panel.mjs";

after(stopAll);

let service, app, session, page;
const shareLink = "https://chat.deepseek.com/share/abc123";

before(async () => {
  ({ service, app, session, page } = await startServiceAndPanel());
});

afterEach((t) => {
  if (t.passed === false || t.error) console.log(session?.stderrLines.slice(-20).join("\n"));
});

/** Horizontal centres of the link card's title text (not its box) and of its button. */
const linkCardCentres = () =>
  session.execute(`
    const card = document.querySelector(".cv-link-ready");
    const range = document.createRange();
    range.selectNodeContents(card.querySelector(".cv-link-ready__title"));
    const text = range.getBoundingClientRect();
    const button = card.querySelector(".cv-link-ready__btn").getBoundingClientRect();
    return [text.left + text.width / 2, button.left + button.width / 2];`);

test("signed out, 转换 on a link's notice asks for a sign-in beside its button, and parses once signed in", async () => {
  await app.setClipboard(shareLink);
  await session.switchToPage("float-notify");
  await waitFor("the link's notice", () => session.execute("return document.body.innerText.includes('检测到 DeepSeek 分享链接')"));
  await page.click("转换");
  await session.switchToPage("convert-panel");
  await page.waitText(".cv-link-ready__title", "登录后即可解析此链接");
  assert.equal(await page.text(".cv-link-ready__url"), shareLink);
  assert.equal(await page.exists(".cv-preview__hint--error"), false);
  const [refused] = await service.requests({ path: "/v11/extract-url" });
  assert.equal(refused.status, 401);

  // The title is centred over the button.
  const [title, button] = await linkCardCentres();
  assert.ok(Math.abs(title - button) <= 1, `title centred at ${title}, button at ${button}`);

  await service.control("POST", "/pages", { login: { autoLogin: { phone: "13800000000", password: "velmo-test" } } });
  await page.click("登录账号", ".cv-link-ready");
  await page.waitText(".cv-preview__label-text", "内容预览 · 来自 deepseek", 20000);
  assert.match(await page.text(".md-preview"), /项目周报提纲/);
  assert.deepEqual((await service.requests({ path: "/v11/extract-url" })).map((r) => r.status), [401, 200]);
});

test("after a failed parse 手动编辑 opens the text area; its focus ring stays inside the scroll area", async () => {
  const gone = "https://chat.deepseek.com/share/gone";
  await app.setClipboard(gone);
  await page.waitText(".cv-link-ready__url", gone);
  await page.click("解析链接");
  await page.waitText(".cv-preview__hint--error", "分享内容不存在或已被删除");
  await page.click("手动编辑", ".cv-preview__label");
  const textarea = await session.waitForElement(".cv-manual");
  assert.equal(await session.property(textarea, "value"), "");
  // The ring shows on a focused field of the focused window, as the window manager would give it.
  const [panel] = listWindows(app.display).filter((w) => w.title === "Velmo");
  assert.equal(spawnSync("xdotool", ["windowfocus", "--sync", panel.id], { env: { ...process.env, DISPLAY: app.display } }).status, 0);
  await session.click(textarea);
  await page.type(".cv-manual", "# 手抄的回答");
  await waitFor("Word usable", async () => !(await page.isDisabled("Word", ".cv-formats")));

  const ring = await session.execute(`
    const area = document.querySelector(".cv-manual");
    const scroller = document.querySelector(".cv-preview__content");
    const spread = Number(/(\\d+(?:\\.\\d+)?)px\\)?$/.exec(getComputedStyle(area).boxShadow.replace(/^.*?\\)\\s*/, ""))?.[1] ?? 0);
    const a = area.getBoundingClientRect();
    const s = scroller.getBoundingClientRect();
    const clip = { left: s.left + scroller.clientLeft, top: s.top + scroller.clientTop };
    clip.right = clip.left + scroller.clientWidth;
    clip.bottom = clip.top + scroller.clientHeight;
    return { focused: area.matches(":focus"), spread, ring: [a.left - spread, a.top - spread, a.right + spread, a.bottom + spread], clip: [clip.left, clip.top, clip.right, clip.bottom] };`);
  assert.equal(ring.focused, true);
  assert.equal(ring.spread, 3);
  const [left, top, right, bottom] = ring.ring;
  const [clipLeft, clipTop, clipRight, clipBottom] = ring.clip;
  assert.ok(left >= clipLeft && top >= clipTop && right <= clipRight && bottom <= clipBottom, JSON.stringify(ring));
});

test("the account overlay without a profile still signs out", async () => {
  await service.control("POST", "/faults", { path: "/v11/get-user-info", status: 500 });
  await page.click("账户", ".win-header");
  await page.waitText(".account-empty", "暂无账户信息");
  await page.click("退出登录", ".overlay-card--account");
  await page.waitGone(".overlay-backdrop");
  await page.waitText(".cv-login__tip", "登录后即可开始转换");
  await service.control("DELETE", "/faults");
});
