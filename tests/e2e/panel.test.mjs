// The main road on the real program: signed out, sign-in through the login page, manual paste, a
// copied share link through the notice into the panel, every format saved as a real file, numbered
// names, the three compositions, and the opener for the saved file.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { listWindows, stopAll, waitFor, windowInfo } from "./lib/harness.mjs";
import { listDownloads, signInThroughLoginPage, startServiceAndPanel, waitForNewFile, zipArchive } from "./lib/panel.mjs";

after(stopAll);

let service, app, session, page;
const shareLink = "https://chat.deepseek.com/share/abc123";

before(async () => {
  // Not reset between tests: the sign-in of the first test carries the rest.
  ({ service, app, session, page } = await startServiceAndPanel());
});

/** Converts the shown text with the format button `label` and returns the file it saved. */
async function convertWith(label) {
  const before = listDownloads(app.downloads);
  await page.click(label, ".cv-formats");
  const file = await waitForNewFile(app.downloads, before);
  await page.waitText(".cv-result__name", file.name);
  return file;
}

test("signed out: formats disabled, the sign-in prompt, and 登录账号 signs in through the login page", async () => {
  await page.waitText(".cv-login__tip", "登录后即可开始转换");
  assert.ok(await page.exists(".cv-guide"));
  assert.deepEqual(
    (await page.formats()).map(([label, disabled]) => [label, disabled]),
    [["Word", true], ["PDF", true], ["图片", true], ["Excel", true], ["MD", true], ["公众号", true]],
  );
  assert.equal(await session.execute("return document.querySelector('.cv-template').getAttribute('aria-disabled')"), "true");
  // The login overlay comes from the prompt's button; the service's page signs in by itself.
  await signInThroughLoginPage(page, service);
  assert.equal(await page.exists(".cv-template--disabled"), false);
  const [signIn] = (await service.requests({ path: "/v11/login", method: "POST" }));
  assert.ok(signIn, "the login page signed in");
});

test("manual paste: type, convert without a link; a new clipboard item ends manual editing", async () => {
  await page.click("手动粘贴");
  await page.waitText(".cv-preview__label-text", "内容预览 · 手动编辑");
  const typed = "# 手写标题\n\n- 第一条\n- 第二条";
  await page.type(".cv-manual", typed);
  const file = await convertWith("MD");
  assert.equal(file.bytes.toString("utf8"), typed);
  const [request] = await service.requests({ path: "/v11/convert-to-md" });
  assert.deepEqual(request.body, { answer: typed, channel: "desktop" });
  assert.equal(request.headers.authorization?.startsWith("Bearer "), true);

  await app.setClipboard("## 新复制的回答\n\n**要点**：内容");
  await page.waitGone(".cv-manual");
  await waitFor("the copied Markdown in the preview", async () => /新复制的回答/.test((await page.text(".md-preview")) ?? ""));
  // The result card of the manual conversion survives the new content.
  assert.equal(await page.text(".cv-result__name"), file.name);
});

test("a copied share link: notice → 转换 → parsed at once, previewed, Word saved and opened", async () => {
  // Slow answers keep the busy states on screen long enough to be seen.
  await service.control("POST", "/faults", { path: "/v11/extract-url", delayMs: 1500, times: 1 });
  await service.control("POST", "/faults", { path: "/v11/convert-to-word", delayMs: 1500, times: 1 });
  await app.setClipboard(`看看这个 ${shareLink} 。`);
  await session.switchToPage("float-notify");
  // The notice of the Markdown copied before may still be up: wait for the link's own.
  await waitFor("the link's notice", () => session.execute("return document.body.innerText.includes('检测到 DeepSeek 分享链接')"));
  await page.click("转换");
  await session.switchToPage("convert-panel");
  await page.waitText(".cv-preview__hint", "正在解析链接内容…");
  await page.waitText(".cv-preview__label-text", "内容预览 · 来自 deepseek");
  assert.deepEqual(
    await session.execute("return [...document.querySelectorAll('.cv-modes .cv-mode')].map((b) => [b.innerText, b.classList.contains('cv-mode--active')])"),
    [["仅AI回答", true], ["完整对话", false], ["含思维链", false]],
  );
  assert.match(await page.text(".md-preview"), /项目周报提纲/);
  const [extract] = await service.requests({ path: "/v11/extract-url" });
  assert.deepEqual(extract.body, { url: shareLink });

  const before = listDownloads(app.downloads);
  await page.click("Word", ".cv-formats");
  await page.waitText(".cv-format--loading", "转换中");
  const file = await waitForNewFile(app.downloads, before);
  assert.match(file.name, /\.docx$/);
  const document = zipArchive(file.bytes).get("word/document.xml");
  assert.ok(document, "a .docx holds word/document.xml");
  assert.match(document(), /项目周报提纲/);
  await page.waitText(".cv-result__label", "已保存");
  assert.equal(await page.text(".cv-result__name"), file.name);

  const [parsed] = await service.events({ event: "desktop_parse_link", wait: 1 });
  assert.deepEqual([parsed.properties.ok, parsed.properties.platform], [true, "deepseek"]);
  await waitFor("the Word conversion's success event", async () =>
    (await service.events({ event: "desktop_convert_success" })).some((e) => e.properties.format === "word"),
  );

  await page.click("打开文件", ".cv-result");
  await waitFor("xdg-open with the file", () => app.opened().includes(file.path));
  await page.click("打开所在文件夹", ".cv-result");
  await waitFor("the reveal call on the bus", () => app.revealLines.some((l) => l.includes("member=ShowItems")));
  await waitFor("xdg-open with the folder", () => app.opened().includes(dirname(file.path)));
  assert.ok(app.revealLines.some((l) => l.includes(encodeURI(`file://${file.path}`))), "ShowItems names the file");
});

test("every other format is saved as a real file of its kind; converting again numbers the name", async () => {
  const checks = [
    ["PDF", (f) => assert.equal(f.bytes.subarray(0, 4).toString("latin1"), "%PDF")],
    ["Excel", (f) => assert.ok([...zipArchive(f.bytes).keys()].some((m) => m.startsWith("xl/worksheets/")), "an .xlsx holds sheets")],
    ["图片", (f) => assert.deepEqual([...f.bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])],
    ["MD", (f) => assert.match(f.bytes.toString("utf8"), /## 项目周报提纲[\s\S]*\| 导出 \| 李四 \| 60% \|/)],
  ];
  for (const [label, check] of checks) {
    const file = await convertWith(label);
    check(file);
  }
  const first = await convertWith("MD");
  const second = await convertWith("MD");
  assert.notEqual(second.name, first.name);
  assert.equal(second.name.replace(/ \(\d+\)(?=\.md$)/, ""), first.name.replace(/ \(\d+\)(?=\.md$)/, ""));
  assert.deepEqual(second.bytes, first.bytes);
});

test("the three modes compose the conversation with its chain of thought", async () => {
  const q1 = "帮我写一份项目周报的提纲，要有表格。";
  const t1 = "用户需要周报提纲。先列出结构：本周进展、问题、下周计划，再给一个进度表。";
  const a1 = "## 项目周报提纲\n\n1. 本周进展\n2. 遇到的问题\n3. 下周计划\n\n| 模块 | 负责人 | 进度 |\n|---|---|---|\n| 登录 | 张三 | 100% |\n| 导出 | 李四 | 60% |";
  const q2 = "再补一段总结，带一个代码示例。";
  const a2 = '**总结**：本周整体进度正常。\n\n```js\nconsole.log("weekly report");\n```';
  const expected = {
    仅AI回答: `${a1}\n\n---\n\n${a2}`,
    完整对话: `### 我：\n\n${q1}\n\n### DeepSeek：\n\n${a1}\n\n---\n\n### 我：\n\n${q2}\n\n### DeepSeek：\n\n${a2}`,
    含思维链: `### 我：\n\n${q1}\n\n\`\`\`thinking\n${t1}\n\`\`\`\n\n### DeepSeek：\n\n${a1}\n\n---\n\n### 我：\n\n${q2}\n\n### DeepSeek：\n\n${a2}`,
  };
  for (const [mode, text] of Object.entries(expected)) {
    await page.click(mode, ".cv-modes");
    await page.waitText(".cv-mode--active", mode);
    const file = await convertWith("MD");
    assert.equal(file.bytes.toString("utf8"), text, mode);
  }
  // The thinking block shows in the preview of the last mode.
  assert.ok(await page.exists(".md-preview .md-thinking"));
  // A picture of the panel for a person to look at (WebDriver's own screenshot fails on this view).
  const [panel] = listWindows(app.display).filter((w) => w.title === "Velmo");
  const shot = process.env.VELMO_PANEL_SCREENSHOT ?? join(app.folders.root, "panel.png");
  assert.equal(spawnSync("import", ["-display", app.display, "-window", panel.id, shot]).status, 0);
});

test("the header: settings opens its overlay, close hides the panel through hide_convert_panel", async () => {
  await page.click("设置", ".win-header");
  await page.waitText(".overlay-card", /./);
  await session.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
  await page.waitGone(".overlay-backdrop");
  const [panel] = listWindows(app.display).filter((w) => w.title === "Velmo");
  // A WebDriver click waits for the page to settle, which a hidden window never reports; the
  // button's own click event is the same press for the page.
  await session.execute("document.querySelector('.win-header button[aria-label=\"关闭\"]').click()");
  await waitFor("the panel hidden", () => windowInfo(app.display, panel.id).mapState === "IsUnMapped");
  assert.equal((await session.invoke("open_convert_panel", {})).ok, true);
  await waitFor("the panel shown again", () => windowInfo(app.display, panel.id).mapState === "IsViewable");
  // Hiding kept the page and its state.
  assert.match(await page.text(".cv-preview__label-text"), /内容预览 · 来自 deepseek/);
});
