// The panel as a person uses it, under a window manager with the real X pointer and keyboard: the
// main road from the notice's 转换 to a saved Word file, the template picker, the overlays, the edit
// menu, the window moved only from the card's bare surface, and the looks of hover, focus and work
// in progress. VELMO_E2E_SHOTS=folder keeps pictures of the screen along the way.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { stopAll, waitFor } from "./lib/harness.mjs";
import { readClipboard } from "./lib/desktop.mjs";
import { listDownloads, startServiceAndPanel, waitForNewFile, zipArchive } from "./lib/panel.mjs";
import { popupMenus, realInput, screenshot } from "./lib/pointer.mjs";
import { elementRef } from "./lib/webdriver.mjs";

after(stopAll);

let service, app, session, page, input, home;
const shareLink = "https://chat.deepseek.com/share/abc123";
const shot = (name) => process.env.VELMO_E2E_SHOTS && screenshot(app.display, join(process.env.VELMO_E2E_SHOTS, name));

before(async () => {
  // Not reset between tests: the sign-in of the first test carries the rest.
  ({ service, app, session, page } = await startServiceAndPanel({ windowManager: true }));
  input = realInput(app);
  home = await input.windowPosition("convert-panel");
});

const style = (css, property) =>
  session.execute("const e = document.querySelector(arguments[0]); return e && getComputedStyle(e)[arguments[1]]", css, property);
const assertPanelAtHome = async (what) => assert.deepEqual(await input.windowPosition("convert-panel"), home, what);

async function openPicker() {
  await input.press(".cv-template");
  await session.waitForElement(".tp-card");
}

test("signed in and through the main road with real presses: 登录账号, the notice's 转换, a mode pill, Word", async () => {
  await service.control("POST", "/pages", { login: { autoLogin: { phone: "13800000000", password: "velmo-test" } } });
  await input.press(await page.button("登录账号"));
  await page.waitGone(".cv-login", 20000);
  await page.waitGone(".overlay-backdrop", 20000);

  // Slow answers keep the busy looks on screen long enough to be seen.
  await service.control("POST", "/faults", { path: "/v11/extract-url", delayMs: 1500, times: 1 });
  await service.control("POST", "/faults", { path: "/v11/convert-to-word", delayMs: 2500, times: 1 });
  await app.setClipboard(`看看这个 ${shareLink} 。`);
  await session.switchToPage("float-notify");
  await waitFor("the link's notice", () => session.execute("return document.body.innerText.includes('检测到 DeepSeek 分享链接')"));
  await input.press(".float-notify__btn-convert");
  await session.switchToPage("convert-panel");
  // Parsing is busy with the same spinner as a conversion.
  await session.waitForElement(".cv-preview__hint .spinner");
  await page.waitText(".cv-preview__label-text", "内容预览 · 来自 deepseek");

  await input.press(await page.button("完整对话", ".cv-modes"));
  await page.waitText(".cv-mode--active", "完整对话");

  const before = listDownloads(app.downloads);
  await input.press(await page.button("Word", ".cv-formats"));
  await page.waitText(".cv-format--loading", "转换中");
  // Busy, not unavailable: full contrast, a spinner, a progress cursor.
  assert.deepEqual(
    [await style(".cv-format--loading", "opacity"), await style(".cv-format--loading", "cursor"), await page.exists(".cv-format--loading .spinner")],
    ["1", "progress", true],
  );
  shot("busy-button.png");
  const file = await waitForNewFile(app.downloads, before);
  assert.match(zipArchive(file.bytes).get("word/document.xml")(), /我：/);
  await page.waitText(".cv-result__label", "已保存");
  await assertPanelAtHome("no press moved the window");
});

// Right after the conversion, while its result card shows (for a minute).
test("hover, press and keyboard focus show on the format buttons, mode pills, template row and result card", async () => {
  const looks = (css) => session.execute(
    "const s = getComputedStyle(document.querySelector(arguments[0])); return [s.backgroundColor, s.borderColor, s.color].join(' ')",
    css,
  );
  const cases = [".cv-format[data-format=pdf]", ".cv-mode:not(.cv-mode--active)", ".cv-template", ".cv-result__btn"];
  for (const css of cases) {
    await input.moveAway();
    const resting = await looks(css);
    await input.hover(css);
    await waitFor(`${css} to change under the pointer`, async () => (await looks(css)) !== resting, { timeout: 3000 });
    if (css === ".cv-format[data-format=pdf]") shot("hover-format.png");
  }
  await input.moveAway();

  // A real Tab from the PDF button puts a visible ring on the next one.
  await session.execute("document.querySelector('.cv-format[data-format=pdf]').focus()");
  await input.key("Tab");
  await waitFor("the image button focused", () => session.execute("return document.activeElement?.dataset.format === 'image'"));
  assert.deepEqual(
    [await style(".cv-format[data-format=image]", "outlineStyle"), await style(".cv-format[data-format=image]", "outlineColor")],
    ["solid", "rgba(37, 99, 235, 0.32)"],
  );
  shot("focus-format.png");
});

test("the template picker: a card chosen by a press and by Enter, manage and delete by presses; the backdrop never moves the window", async () => {
  await openPicker();
  await input.press(await page.templateCard("商务蓝"));
  await page.waitGone(".tp");
  await page.waitText(".cv-template__name", "商务蓝");
  await assertPanelAtHome("a press on a card");

  await openPicker();
  shot("template-picker.png");
  await session.execute("arguments[0].focus()", elementRef(await page.templateCard("学术论文")));
  await input.key("Return");
  await page.waitGone(".tp");
  await page.waitText(".cv-template__name", "学术论文");

  await openPicker();
  await input.drag(".tp", 80, 40, { fx: 0.02, fy: 0.5 });
  await assertPanelAtHome("a drag on the picker's backdrop");
  assert.equal(await page.exists(".tp"), true);

  await input.press(await page.button("管理模板", ".tp__footer"));
  await page.waitText(".tp__manage--active", "完成管理");
  await input.hover(await page.templateCard("我的周报"));
  await waitFor("the management layer to show", () =>
    session.execute("return getComputedStyle(document.querySelector('.tp-card__manage')).opacity === '1'"),
  );
  await input.press(await page.button("删除我的周报", ".tp__body"));
  await page.waitText(".tp-confirm__title", "删除模板");
  await input.press(await page.button("确认删除", ".tp-confirm"));
  await page.waitGone(".tp-confirm");
  assert.deepEqual((await service.requests({ path: "/v11/delete-word-template", method: "POST" })).map((r) => r.body), [{ template_id: 12 }]);
  await waitFor("the card gone", async () => !(await session.execute("return document.body.innerText.includes('我的周报')")));

  await input.press(await page.button("关闭", ".tp__header"));
  await page.waitGone(".tp");
  assert.equal(await page.text(".cv-template__name"), "学术论文");
  await assertPanelAtHome("the picker's presses");
});

test("the card's bare surface: a click leaves the window, a press that moves drags it; presses work after a drag", async () => {
  await input.press(".cv-preview__label-text");
  await assertPanelAtHome("a click on the bare surface");
  await input.drag(".cv-preview__label-text", 60, 40);
  await waitFor("the window to follow the pointer", async () => {
    const now = await input.windowPosition("convert-panel");
    return now.x === home.x + 60 && now.y === home.y + 40;
  });
  home = await input.windowPosition("convert-panel");
  await input.press(await page.button("含思维链", ".cv-modes"));
  await page.waitText(".cv-mode--active", "含思维链");
});

test("the overlays' buttons answer real presses: settings' switch and close, the account overlay's tab and close", async () => {
  await input.press(await page.button("设置", ".win-header"));
  const switchChecked = () => session.execute("return document.querySelector('input[aria-label=开机自启]').checked");
  await waitFor("the settings loaded", async () => (await session.execute("return !!document.querySelector('input[aria-label=开机自启]:not(:disabled)')")));
  assert.equal(await switchChecked(), false);
  await input.press(".settings-row:has(input[aria-label=开机自启])");
  await waitFor("the switch on", switchChecked);
  await input.press(await page.button("关闭", ".overlay-card"));
  await page.waitGone(".overlay-backdrop");

  await input.press(await page.button("账户", ".win-header"));
  await session.waitForElement(".account-tabs");
  await input.press(await page.button("导出记录", ".account-tabs"));
  await page.waitText(".account-tab--active", "导出记录");
  await input.key("Escape");
  await page.waitGone(".overlay-backdrop");
  await assertPanelAtHome("the overlays' presses");
});

test("the edit menu by real presses, 复制 on selected preview text, and never the web view's own menu", async () => {
  // A right press on the bare surface and on the preview: nothing pops up, and the next press is
  // the page's (a web view menu would take it).
  for (const [target, mode] of [[".cv-preview__label-text", "仅AI回答"], [".md-preview p", "完整对话"]]) {
    await input.rightPress(target);
    await input.press(await page.button(mode, ".cv-modes"));
    await page.waitText(".cv-mode--active", mode);
    assert.deepEqual(popupMenus(app.display), [], `after a right press on ${target}`);
  }

  // Selected preview text: selected by a real drag across a heading, copied from the menu.
  const box = await session.execute(`
    const range = document.createRange();
    range.selectNodeContents(document.querySelector(".md-preview h2"));
    const r = range.getBoundingClientRect();
    return { left: r.left, right: r.right, y: r.top + r.height / 2, text: range.toString() };`);
  const from = await input.pagePoint(box.left + 1, box.y);
  const to = await input.pagePoint(box.right + 4, box.y);
  await input.drag(from, to.x - from.x, 0);
  assert.equal(await session.execute("return document.getSelection().toString()"), box.text);
  await input.rightPress(".md-preview h2", { fx: 0.05 });
  await session.waitForElement(".edit-ctx");
  assert.deepEqual(await session.execute("return [...document.querySelectorAll('.edit-ctx__item')].map((b) => b.innerText)"), ["复制"]);
  shot("edit-menu-copy.png");
  await input.press(await page.button("复制", ".edit-ctx"));
  await page.waitGone(".edit-ctx");
  await waitFor("the heading on the clipboard", async () => (await readClipboard(app.display)) === box.text);

  // The text area's menu: 全选, then 复制.
  await input.press(await page.button("手动编辑", ".cv-preview__label"));
  const text = await session.execute("return document.querySelector('.cv-manual').value");
  await input.rightPress(".cv-manual");
  await input.press(await page.button("全选", ".edit-ctx"));
  await page.waitGone(".edit-ctx");
  await input.rightPress(".cv-manual", { fx: 0.1, fy: 0.05 });
  await input.press(await page.button("复制", ".edit-ctx"));
  await waitFor("the text area's text on the clipboard", async () => (await readClipboard(app.display)) === text);
});

test("a long code block copied from the preview with 复制 reads as its code, every line once", async () => {
  const code = Array.from({ length: 3000 }, (_, i) => (i === 1200 ? 's = """多行' : i === 1500 ? '字符串"""' : `line_${i} = "值 ${i}"  # 注释`)).join("\n");
  await app.setClipboard("## 长代码\n\n**下面**是代码：\n\n```python\n" + code + "\n```\n\n代码之后的一段。\n");
  await waitFor("the code block drawn in chunks", () =>
    session.execute("const p = document.querySelector('.md-preview'); return !!p && !p.getAttribute('aria-busy') && p.querySelectorAll('pre .md-code__chunk').length > 2"),
  );
  // All of the code selected, the chunks far below the view too, then copied from the menu.
  await session.execute(`
    const range = document.createRange();
    range.selectNodeContents(document.querySelector(".md-preview pre > code"));
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
  await input.rightPress(".md-preview .md-code__chunk", { fx: 0.3, fy: 0.003 });
  await session.waitForElement(".edit-ctx");
  await input.press(await page.button("复制", ".edit-ctx"));
  await page.waitGone(".edit-ctx");
  await waitFor("the code on the clipboard", async () => (await readClipboard(app.display)) === code);
});

test("manual editing of a long preview: the text area covers the view, Tab passes the preview beneath, typed keys reach it, scrolled where it was", async () => {
  const sections = Array.from({ length: 800 }, (_, i) => `## 第 ${i} 节\n\n这一节的**正文**，第 ${i} 段，[出处](https://example.com/${i})。`).join("\n\n");
  await app.setClipboard(sections);
  await waitFor("the long preview drawn", () =>
    session.execute("const p = document.querySelector('.md-preview'); return !!p && !p.getAttribute('aria-busy') && p.textContent.includes('第 799 节')"),
  );
  const scrollTop = () => session.execute("return document.querySelector('.cv-preview__content').scrollTop");
  await session.execute("document.querySelector('.cv-preview__content').scrollTop = 6000");
  assert.equal(await scrollTop(), 6000);

  await input.press(await page.button("手动编辑", ".cv-preview__label"));
  await session.waitForElement(".cv-manual");
  // The text area fills the view of the scroll area, with the room of its focus ring around it.
  const margins = await session.execute(`const s = document.querySelector(".cv-preview__content").getBoundingClientRect();
    const a = document.querySelector(".cv-manual").getBoundingClientRect();
    return [a.top - s.top, a.left - s.left, s.bottom - a.bottom].map(Math.round);`);
  assert.deepEqual(margins.slice(0, 2), [3, 3]);
  assert.ok(margins[2] >= 3 && margins[2] <= 4, JSON.stringify(margins));
  shot("manual-editing-long.png");
  // The preview's links beneath the sheet are not in the way of the keyboard, either way.
  const focused = () =>
    session.execute(`const a = document.activeElement;
      return a.closest(".cv-preview__content") ? a.className || a.tagName : a === document.body ? "body" : "past"`);
  await input.key("Tab");
  await waitFor("the focus past the content area", async () => (await focused()) === "past");
  await input.key("shift+Tab");
  await waitFor("the focus back on the text area", async () => (await focused()) === "cv-manual");
  await input.key("ctrl+End");
  await input.type(" EDITED");
  await input.press(await page.button("预览", ".cv-preview__label"));
  await page.waitGone(".cv-manual");
  await waitFor("the typed words in the preview", () =>
    session.execute("const p = document.querySelector('.md-preview'); return !p.getAttribute('aria-busy') && p.textContent.trimEnd().endsWith('EDITED')"),
  );
  assert.equal(await scrollTop(), 6000);
});
