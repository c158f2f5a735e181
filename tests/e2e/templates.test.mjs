// Word templates in the real program against the stand-in: the row signed out, the picker's lists,
// the id each selection sends with a conversion, the service's editor page in its frame (new and
// edit, saves, a foreign frame's message, Escape) and deletion with its confirmation.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { stopAll, waitFor } from "./lib/harness.mjs";
import { signInThroughLoginPage, startServiceAndPanel } from "./lib/panel.mjs";
import { elementRef } from "./lib/webdriver.mjs";

after(stopAll);

let service, app, session, page;
const foreignOrigin = "https://127.0.0.2:47443";

before(async () => {
  // Not reset between tests: the sign-in of the first test carries the rest.
  ({ service, app, session, page } = await startServiceAndPanel());
});

const listLoads = async () => (await service.requests({ path: "/v11/get-word-templates", method: "GET" })).length;
const rowName = () => page.text(".cv-template__name");

/** The picker's cards by section: [heading or null, [[tile, name, selected]…]]. */
const pickerContent = () =>
  session.execute(`return [...document.querySelectorAll(".tp__group")].map((group) => [
    group.querySelector(".tp__section")?.firstChild?.nextSibling?.textContent ?? null,
    [...group.querySelectorAll(".tp-card")].map((card) => [
      card.querySelector(".tp-card__tile").innerText.trim(),
      card.querySelector(".tp-card__name").innerText,
      card.classList.contains("tp-card--selected"),
    ]),
  ])`);

async function openPicker() {
  await session.click(await session.waitForElement(".cv-template"));
  await session.waitForElement(".tp");
}

/** Clicks the picker card named `name` (closing the picker) and waits for the row to show it. */
async function pick(name) {
  if (!(await page.exists(".tp"))) await openPicker();
  await session.click(await page.templateCard(name));
  await page.waitGone(".tp");
  await page.waitText(".cv-template__name", name);
}

/** Converts the shown text to Word and returns the body the service received. */
async function convertToWord() {
  const before = (await service.requests({ path: "/v11/convert-to-word" })).length;
  await page.click("Word", ".cv-formats");
  const { requests } = await service.control("GET", `/requests?path=/v11/convert-to-word&wait=${before + 1}&timeoutMs=20000`);
  await page.waitText(".cv-result__label", "已保存", 20000);
  return requests[before].body;
}

/** In manage mode, hovers the user card `name` and presses its button labelled `action` + name. */
async function manageCard(name, action) {
  if (!(await page.exists(".tp__manage--active"))) await page.click("管理模板", ".tp__footer");
  const origin = elementRef(await page.templateCard(name));
  await session.command("POST", "/actions", {
    actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      // Away first: after an overlay closes the pointer may already rest on the card without hovering it.
      { type: "pointerMove", origin: "viewport", x: 4, y: 4 },
      { type: "pointerMove", origin, x: 0, y: 0 },
    ] }],
  });
  await waitFor("the management layer to show", () =>
    session.execute("return getComputedStyle(arguments[0].querySelector('.tp-card__manage')).opacity === '1'", origin),
  );
  await page.click(action + name, ".tp__body");
}

/** The editor frame's address once its page has loaded (the loading line gone). */
async function loadedEditorAddress() {
  const frame = await session.waitForElement(".template-editor__frame", 15000);
  await page.waitGone(".template-editor__loading", 15000);
  return new URL(await session.attribute(frame, "src"));
}

/** Runs `body` inside the editor's frame, then returns to the panel's document. */
async function inEditorFrame(body) {
  await session.switchToFrame(await session.find(".template-editor__frame"));
  try {
    return await body();
  } finally {
    await session.switchToParentFrame();
  }
}

test("signed out, the template row is dimmed and a click opens nothing; signed in, it opens the picker", async () => {
  const row = await session.waitForElement(".cv-template");
  assert.equal(await session.execute("return arguments[0].matches('.cv-template--disabled[aria-disabled=true]')", elementRef(row)), true);
  assert.equal(await session.execute("return getComputedStyle(document.querySelector('.cv-template')).opacity"), "0.5");
  assert.equal(await rowName(), "默认模板");
  await session.click(row);
  assert.equal(await page.exists(".tp"), false);

  await signInThroughLoginPage(page, service);
  await waitFor("the template lists loaded", async () => (await listLoads()) >= 1);
  assert.equal(await page.exists(".cv-template--disabled"), false);
  await openPicker();
});

test("the picker lists the default card, the official templates and the user's, with their first letters", async () => {
  assert.equal(await page.text(".tp__title"), "选择模板");
  await waitFor("both lists in the picker", async () => (await pickerContent()).length === 3);
  assert.deepEqual(await pickerContent(), [
    [null, [["", "默认模板", true]]],
    ["官方模板", [["商", "商务蓝", false], ["学", "学术论文", false], ["M", "minimal", false]]],
    ["我的模板", [["我", "我的周报", false], ["P", "project notes", false]]],
  ]);
  // The dimmed area (its top-left corner, outside the card) does not close the picker.
  await session.actions([{
    type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
    actions: [{ type: "pointerMove", origin: "viewport", x: 4, y: 4 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
  }]);
  assert.equal(await session.execute("return document.elementFromPoint(4, 4).className"), "tp");
  assert.equal(await page.exists(".tp"), true);
  await page.click("关闭", ".tp__header");
  await page.waitGone(".tp");
});

test("a conversion sends the selection's id: an official id as text, none for the default, a user id as a number", async () => {
  await page.click("手动粘贴");
  await page.type(".cv-manual", "# 模板测试\n\n正文");

  await pick("商务蓝");
  assert.deepEqual(await convertToWord(), { answer: "# 模板测试\n\n正文", channel: "desktop", templateId: "official-business" });

  await pick("默认模板");
  const defaultBody = await convertToWord();
  assert.equal("templateId" in defaultBody, false);

  await pick("我的周报");
  assert.deepEqual(await convertToWord(), { answer: "# 模板测试\n\n正文", channel: "desktop", templateId: 12 });
});

test("新建模板 opens the editor page with a fresh login token and no id; Escape closes the editor, not the picker", async () => {
  await openPicker();
  await page.click("新建模板", ".tp__footer");
  await page.waitText(".template-editor__title", "新建模板");
  const address = await loadedEditorAddress();
  assert.equal(address.origin + address.pathname, service.origin + "/user/profile/set-word-template-simple");
  assert.deepEqual([...address.searchParams.keys()], ["login_token", "source"]);
  assert.equal(address.searchParams.get("source"), "desktop");
  const [tokenRequest] = await service.requests({ path: "/v11/get-login-token", method: "POST" });
  assert.ok(tokenRequest, "a login token was asked for");
  assert.ok(address.searchParams.get("login_token"));
  assert.equal(await inEditorFrame(() => page.text("h1")), "新建模板");

  await page.type(".template-editor__close", "\uE00C");
  await page.waitGone(".template-editor");
  assert.equal(await page.exists(".tp"), true);
});

test("editing template 12 adds its id; its page's template_saved closes the editor and the lists are fetched again", async () => {
  await manageCard("我的周报", "编辑");
  await page.waitText(".template-editor__title", "编辑模板");
  const address = await loadedEditorAddress();
  assert.deepEqual([...address.searchParams.keys()], ["login_token", "source", "id"]);
  assert.equal(address.searchParams.get("id"), "12");

  const loads = await listLoads();
  await inEditorFrame(async () => {
    const title = await session.waitForElement("#template-title");
    assert.equal(await session.property(title, "value"), "我的周报");
    await session.execute("document.getElementById('template-title').value = '周报模板'");
    await session.click(await session.find("#template-save"));
  });
  await page.waitGone(".template-editor");
  await waitFor("the lists fetched again", async () => (await listLoads()) > loads);
  // The picker beneath shows the refreshed list, and the row the new title of the selection.
  await waitFor("the renamed card", async () => JSON.stringify(await pickerContent()).includes("周报模板"));
  assert.equal(await rowName(), "周报模板");
});

test("a template_saved from a frame of another origin does nothing; the page's template_saved_and_use closes like a save", async () => {
  await page.click("新建模板", ".tp__footer");
  await loadedEditorAddress();
  const loads = await listLoads();

  // A page on a file host, a real origin other than the service's, posts the editor's message to
  // the panel. The panel's policy frames only the service's pages, so it sits in one of those.
  await service.control("POST", "/faults", {
    host: "file1",
    path: "/foreign-editor.html",
    raw: `<script>top.postMessage({type: "template_saved", template: {id: 99}}, "*")</script>`,
  });
  await service.control("POST", "/faults", {
    host: "origin",
    path: "/foreign-host.html",
    raw: `<iframe src="${foreignOrigin}/foreign-editor.html"></iframe>`,
  });
  await session.execute(`
    window.__messageOrigins = [];
    window.addEventListener("message", (event) => window.__messageOrigins.push(event.origin));
    const frame = document.createElement("iframe");
    frame.id = "foreign-frame";
    frame.src = arguments[0];
    document.body.append(frame);`, `${service.origin}/foreign-host.html`);
  await waitFor("the foreign frame's message to arrive", () =>
    session.execute("return window.__messageOrigins.includes(arguments[0])", foreignOrigin),
  );
  assert.equal(await page.exists(".template-editor"), true);
  assert.equal(await listLoads(), loads);
  await session.execute("document.getElementById('foreign-frame').remove()");

  await inEditorFrame(async () => {
    await session.execute("document.getElementById('template-title').value = '新模板'");
    await session.click(await session.waitForElement("#template-save-use"));
  });
  await page.waitGone(".template-editor");
  await waitFor("the new template in the picker", async () => JSON.stringify(await pickerContent()).includes("新模板"));
  // Saved and used, yet the selection stays.
  assert.equal(await rowName(), "周报模板");
});

test("deleting the selected template asks first, then the row falls back to 默认模板; deleting another keeps the selection", async () => {
  const deletions = () => service.requests({ path: "/v11/delete-word-template", method: "POST" });
  let loads = await listLoads();
  await manageCard("周报模板", "删除");
  await page.waitText(".tp-confirm__title", "删除模板");
  assert.equal(await page.text(".tp-confirm__text"), "确定删除「周报模板」吗？删除后不可恢复。");
  await page.click("取消", ".tp-confirm");
  await page.waitGone(".tp-confirm");
  assert.equal((await deletions()).length, 0);

  await manageCard("周报模板", "删除");
  await page.click("确认删除", ".tp-confirm");
  await page.waitGone(".tp-confirm");
  await page.waitText(".cv-template__name", "默认模板");
  assert.deepEqual((await deletions()).map((r) => r.body), [{ template_id: 12 }]);
  await waitFor("the list reloaded after the deletion", async () => (await listLoads()) > loads);
  assert.equal(JSON.stringify(await pickerContent()).includes("周报模板"), false);

  await page.click("完成管理", ".tp__footer");
  await pick("project notes");
  await openPicker();
  loads = await listLoads();
  await manageCard("新模板", "删除");
  await page.click("确认删除", ".tp-confirm");
  await page.waitGone(".tp-confirm");
  await waitFor("the list reloaded after the second deletion", async () => (await listLoads()) > loads);
  assert.equal((await deletions()).length, 2);
  assert.equal(await rowName(), "project notes");
  assert.deepEqual((await pickerContent())[2], ["我的模板", [["P", "project notes", true]]]);
});
