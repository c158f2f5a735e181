// The notice as a person meets it, under a window manager with the real X pointer and keyboard:
// it comes up while they type elsewhere without taking a key, shows its whole message for every
// built-in platform, holds its count while the pointer rests on it, takes the keyboard only when
// clicked, and its 转换 answers a real press. VELMO_E2E_SHOTS=folder keeps pictures of it.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { sleep, stopAll, waitFor, windowInfo } from "./lib/harness.mjs";
import { startApp } from "./lib/app.mjs";
import { realInput, screenshot, startTypingWindow } from "./lib/pointer.mjs";

after(stopAll);

let app, session, input, editor;

before(async () => {
  app = await startApp({ windowManager: true });
  session = app.session;
  input = realInput(app);
  // The editor the person types in, away from the panel and from the notice's corner.
  editor = await startTypingWindow(app.display, "420x200+40+40");
});

// The notice's X window: found on the screen once it shows, then kept, mapped or not.
let noticeId;
const noticeWindow = async () => (noticeId ??= await input.windowOf("float-notify"));
const noticeMapped = async () => windowInfo(app.display, await noticeWindow()).mapState === "IsViewable";

/** Copies `text` and waits for the notice to show `message`. */
async function copyAndWaitForNotice(text, message) {
  await app.setClipboard(text);
  await session.switchToPage("float-notify");
  await waitFor(`the notice "${message}"`, () =>
    session.execute("return document.querySelector('.float-notify__text')?.innerText === arguments[0]", message),
  );
}

const waitNoticeGone = () =>
  waitFor("the notice to hide", async () => windowInfo(app.display, await noticeWindow()).mapState === "IsUnMapped", { timeout: 12000 });

test("the notice comes up while the user types in another window, and every key stays there", async () => {
  await input.press({ ...(await windowCentre(editor.id)) });
  await waitFor("the editor focused", async () => Number(await input.focusedWindow()) === Number(editor.id));
  const focusOuts = editor.focusOuts();

  // The first notice creates its window; the second shows it again. Nothing here goes through the
  // notice's page: what has the keyboard is the window manager's and the program's doing alone.
  const typed = [];
  for (const [link, keys] of [
    ["https://chat.deepseek.com/share/k1", "hello "],
    ["https://www.kimi.com/share/k2", "world"],
  ]) {
    await app.setClipboard(link);
    await waitFor("the notice on the screen", noticeMapped);
    await input.type(keys);
    typed.push(keys);
    await waitNoticeGone();
  }
  await waitFor("every key in the editor", () => editor.typed() === typed.join(""), { timeout: 5000 });
  assert.equal(editor.focusOuts(), focusOuts, "the editor never lost the keyboard");
});

/** The centre of an X window on the screen. */
async function windowCentre(id) {
  const info = windowInfo(app.display, id);
  return { x: info.x + Math.round(info.width / 2), y: info.y + Math.round(info.height / 2) };
}

test("the whole message shows for every built-in platform name, inside the notice", async () => {
  // One host for each built-in platform name.
  const platforms = [
    ["DeepSeek", "chat.deepseek.com"], ["豆包", "www.doubao.com"], ["Kimi", "www.kimi.com"], ["腾讯元宝", "yuanbao.tencent.com"],
    ["千问", "www.tongyi.com"], ["智谱清言", "chatglm.cn"], ["文心一言", "yiyan.baidu.com"], ["腾讯ima", "ima.qq.com"], ["夸克", "www.quark.cn"],
  ];
  const messages = [...platforms.map(([name]) => `检测到 ${name} 分享链接，可解析转换`), "检测到 AI 回答，可转换为文档"];
  const items = [...platforms.map(([, host], i) => `https://${host}/share/fit${i}`), "## 回答\n\n- 第一点\n- 第二点"];
  for (const [i, message] of messages.entries()) {
    await copyAndWaitForNotice(items[i], message);
    const fit = await session.execute(`
      const text = document.querySelector(".float-notify__text");
      const card = document.querySelector(".float-notify").getBoundingClientRect();
      const box = text.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(text);
      const inked = range.getBoundingClientRect();
      return {
        whole: text.scrollWidth <= text.clientWidth && text.scrollHeight <= text.clientHeight,
        inBox: inked.left >= box.left - 0.5 && inked.right <= box.right + 0.5 && inked.bottom <= box.bottom + 0.5,
        inCard: box.left >= card.left && box.right <= card.right && box.top >= card.top && box.bottom <= card.bottom,
        lines: Math.round(text.scrollHeight / parseFloat(getComputedStyle(text).lineHeight)),
        window: [innerWidth, innerHeight],
      };`);
    assert.deepEqual(fit, { whole: true, inBox: true, inCard: true, lines: fit.lines, window: [360, 76] }, message);
    assert.ok(fit.lines <= 2, `${message}: ${fit.lines} lines`);
    if (i === 0 && process.env.VELMO_E2E_SHOTS) screenshot(app.display, join(process.env.VELMO_E2E_SHOTS, "notice.png"));
  }
  await waitNoticeGone();
});

test("the count holds while the pointer rests on the notice, and goes on once it leaves", async () => {
  await copyAndWaitForNotice("https://chatglm.cn/share/hold", "检测到 智谱清言 分享链接，可解析转换");
  await input.hover(".float-notify__text");
  const count = () => session.execute("return document.querySelector('.float-notify__countdown')?.innerText ?? null");
  const held = await count();
  // Longer than two ticks of the count: it would have moved on by now.
  await sleep(2500);
  assert.equal(await count(), held);
  assert.equal(await noticeMapped(), true);
  await input.moveAway();
  await waitFor("the count to go on", async () => (await count()) !== held, { timeout: 3000 });
  await waitNoticeGone();
});

test("a press on the notice gives it the keyboard; its 转换 opens the panel", async () => {
  await copyAndWaitForNotice("https://www.quark.cn/share/open", "检测到 夸克 分享链接，可解析转换");
  await input.press(".float-notify__text");
  const notice = await noticeWindow();
  await waitFor("the notice focused", async () => Number(await input.focusedWindow()) === Number(notice));
  await input.press(".float-notify__btn-convert");
  await waitNoticeGone();
  await waitFor("the panel shown and focused", async () =>
    Number(await input.focusedWindow()) === Number(await input.windowOf("convert-panel")),
  );
});
