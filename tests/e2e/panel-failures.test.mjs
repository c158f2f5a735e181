// Every way a link extraction or a conversion can fail, reached through the stand-in's faults, each
// showing its text in the panel; a failed download is retried and opened in the browser.
import { test, after, afterEach, before } from "node:test";
import assert from "node:assert/strict";
import { stopAll, waitFor } from "./lib/harness.mjs";
import { startApp } from "./lib/app.mjs";
import { listDownloads, panelPage, signInThroughLoginPage, startServiceAndPanel, waitForNewFile } from "./lib/panel.mjs";

after(stopAll);

let service, app, session, page;

before(async () => {
  ({ service, app, session, page } = await startServiceAndPanel());
  await signInThroughLoginPage(page, service);
});

// The program's last words when a test fails, for the log.
afterEach((t) => {
  if (t.passed === false || t.error) console.log(session?.stderrLines.slice(-20).join("\n"));
});

const addFault = (rule) => service.control("POST", "/faults", rule);
const clearFaults = () => service.control("DELETE", "/faults");

test("link extraction failures show their text in the content area", async () => {
  const extract = { path: "/v11/extract-url" };
  const rows = [
    ["an error status", { ...extract, status: 500 }, "https://chat.deepseek.com/share/abc123?case=500", "解析失败，请稍后重试"],
    ["a refusal with a message", null, "https://chat.deepseek.com/share/gone", "分享内容不存在或已被删除"],
    ["a refusal with an empty message", { ...extract, body: { success: false, code: 1, message: "" } }, "https://chat.deepseek.com/share/abc123?case=empty", "链接解析失败"],
    ["success without markdown", null, "https://chat.deepseek.com/share/empty", "对话内容为空"],
    ["an answer that is not JSON", { ...extract, raw: "<html>oops</html>" }, "https://chat.deepseek.com/share/abc123?case=html", "解析失败，请稍后重试"],
    ["the service unreachable", { ...extract, drop: true }, "https://chat.deepseek.com/share/abc123?case=drop", "解析失败，请稍后重试"],
  ];
  for (const [name, fault, link, text] of rows) {
    if (fault) await addFault(fault);
    await app.setClipboard(link);
    await page.waitText(".cv-link-ready__url", link);
    await page.click("解析链接");
    await page.waitText(".cv-preview__hint--error", text).catch((error) => {
      throw new Error(`${name}: ${error.message}`);
    });
    await clearFaults();
  }
});

test("conversion failures show their text in the error line, which a click dismisses", async () => {
  await app.setClipboard("# 转换失败的测试\n\n- 一条");
  await page.waitText(".md-preview h1", "转换失败的测试");
  const convert = { path: "/v11/convert-to-*" };
  const rows = [
    ["a refusal with a message", { ...convert, body: { success: false, code: 1, message: "内容过长，无法转换" } }, "内容过长，无法转换", "server"],
    ["an error status with a message", { ...convert, status: 500, body: { success: false, code: 500, message: "服务繁忙，请稍后再试" } }, "服务繁忙，请稍后再试", "server"],
    ["a refusal with an empty message", { ...convert, body: { success: false, code: 1, message: "" } }, null, "server"],
    ["success without url", { ...convert, body: { success: true, code: 0, data: {} } }, "转换失败，请重试", "server"],
    ["an answer that is not JSON", { ...convert, raw: "<html>502</html>", status: 502 }, "网络请求失败，请检查网络后重试", "network"],
    ["the service unreachable", { ...convert, drop: true }, "网络请求失败，请检查网络后重试", "network"],
  ];
  for (const [name, fault, text, reason] of rows) {
    await addFault(fault);
    const since = (await service.events({ event: "desktop_convert_fail" })).length;
    await page.click("PDF", ".cv-formats");
    const [event] = (await service.events({ event: "desktop_convert_fail", wait: since + 1 })).slice(since);
    assert.deepEqual([event?.properties.format, event?.properties.reason], ["pdf", reason], name);
    if (text === null) {
      // An empty message is an empty error: no line, and the buttons are usable again.
      await waitFor("the PDF button usable again", async () => !(await page.isDisabled("PDF", ".cv-formats")));
      assert.equal(await page.exists(".cv-error"), false, name);
    } else {
      await page.waitText(".cv-error", text);
      assert.equal(await page.exists(".cv-download-fallback"), false, name);
      await session.click(await session.find(".cv-error"));
      await page.waitGone(".cv-error");
    }
    await clearFaults();
  }
});

test("a conversion whose connection drops is sent once and reported", async () => {
  // A request just before leaves a connection open for the conversion to reuse.
  const rid = await session.invoke("http|fetch", { url: `${service.origin}/v11/get-user-info` });
  assert.equal(rid.ok, true, rid.error);
  assert.equal((await session.invoke("http|fetch_send", { rid: rid.value })).ok, true);
  await session.invoke("http|fetch_read_body", { rid: rid.value });
  await service.control("DELETE", "/requests");
  await addFault({ path: "/v11/convert-to-*", drop: true, times: 1 });

  await page.click("PDF", ".cv-formats");
  await page.waitText(".cv-error", "网络请求失败，请检查网络后重试");
  const sent = await service.requests({ path: "/v11/convert-to-*" });
  assert.deepEqual(sent.map((r) => r.method), ["POST"], "one conversion for one click");
  await session.click(await session.find(".cv-error"));
  await page.waitGone(".cv-error");
  await clearFaults();
});

test("a failed download offers 浏览器打开 and 重试下载, which saves the file", async () => {
  await addFault({ path: "/files/*", status: 404, times: 1 });
  await page.click("Word", ".cv-formats");
  await page.waitText(".cv-error", "文件已生成，但下载失败");
  const [generated] = await service.requests({ path: "/files/*" });
  await page.click("浏览器打开", ".cv-download-fallback");
  await waitFor("xdg-open with the file's URL", () => app.opened().includes(generated.url));

  const before = listDownloads(app.downloads);
  await page.click("重试下载", ".cv-download-fallback");
  const file = await waitForNewFile(app.downloads, before);
  await page.waitText(".cv-result__name", file.name);
  assert.equal(await page.exists(".cv-download-fallback"), false);
  assert.equal(await page.exists(".cv-error"), false);
  assert.equal(file.bytes.subarray(0, 2).toString("latin1"), "PK");
});

test("without a credential store the panel still comes up, signed out", async () => {
  const bare = await startApp({ display: app.display, keyring: false });
  const barePage = panelPage(bare.session);
  await barePage.waitText(".cv-login__tip", "登录后即可开始转换");
  assert.equal(await barePage.exists(".cv-format"), true);
});
