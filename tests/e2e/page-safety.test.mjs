// Text that strangers write, on the real program: links in the preview never take the panel off its
// page (clicked with the real pointer), a link in the service's framed login page opens through the
// opener, images of copied Markdown reach no listener on this machine while the service's own
// image loads, and a page of another site that frames the panel gets no page of the program.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { join } from "node:path";
import { expectPolicyViolations, listWindows, onCleanup, stopAll, waitFor, windowInfo } from "./lib/harness.mjs";
import { startServiceAndPanel } from "./lib/panel.mjs";
import { serviceStateDir } from "./lib/service.mjs";

after(stopAll);

let service, app, session, page;

before(async () => {
  ({ service, app, session, page } = await startServiceAndPanel());
});

/** Clicks with the X server's pointer at the centre of the element `css` finds (in `frame`, when given). */
async function realClick(css, frame) {
  const panel = listWindows(app.display).find((w) => w.title === "Velmo");
  const origin = windowInfo(app.display, panel.id);
  const rectOf = `const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`;
  let [x, y, width, height] = await session.execute(
    `const e = document.querySelector(arguments[0]); e.scrollIntoView({ block: "center" }); ${rectOf.replace("arguments[0]", "e")}`,
    frame ?? css,
  );
  if (frame) {
    await session.switchToFrame(await session.find(frame));
    const [fx, fy, fw, fh] = await session.execute(`const e = document.querySelector(arguments[0]); ${rectOf.replace("arguments[0]", "e")}`, css);
    await session.switchToParentFrame();
    [x, y, width, height] = [x + fx, y + fy, fw, fh];
  }
  const at = [Math.round(origin.x + x + width / 2), Math.round(origin.y + y + height / 2)];
  spawnSync("xdotool", ["mousemove", ...at.map(String), "click", "1"], { env: { ...process.env, DISPLAY: app.display } });
}

/** Copies `markdown` and waits until the panel's preview shows `marker`. */
async function showInPreview(markdown, marker) {
  await app.setClipboard(markdown);
  await waitFor("the copied text in the preview", async () => ((await page.text(".md-preview")) ?? "").includes(marker), { timeout: 20000 });
}

test("links in the preview leave the panel on its page, with its preview and state", async () => {
  const marker = `链接测试-${Date.now()}`;
  await showInPreview(
    [
      `# ${marker}`,
      "",
      "[原文](source) · [通知](index.html?x#/float-notify) · [空白](about:blank)",
      "",
      "```mermaid",
      "flowchart LR",
      "  A[图中链接] --> B[下一步]",
      '  click A href "foo" _self',
      "```",
    ].join("\n"),
    marker,
  );
  await waitFor("the diagram's link", () => page.exists(".md-mermaid svg a"), { timeout: 20000 });
  await session.execute(`
    window.__state = "${marker}";
    window.__clicks = [];
    window.addEventListener("click", (event) => window.__clicks.push(event.defaultPrevented));`);
  const links = [".md-preview a[href='source']", ".md-preview a[href^='index.html']", ".md-preview p a:nth-of-type(3)", ".md-mermaid svg a"];
  for (const [index, css] of links.entries()) {
    await realClick(css);
    await waitFor(`the click on ${css}`, () => session.execute("return window.__clicks?.length === arguments[0]", index + 1));
    // The driver waits for a navigation that the click started before it answers.
    assert.equal(await session.url(), "velmo://localhost/index.html#/convert-panel", css);
    assert.equal(await session.execute("return window.__state"), marker, `${css}: the page was not loaded again`);
    assert.ok(await page.exists(".win-header"), css);
    assert.match(await page.text(".md-preview h1"), new RegExp(marker), css);
  }
  assert.deepEqual(await session.execute("return window.__clicks"), [true, true, true, true]);
});

test("a link in the service's framed login page opens through the opener", async () => {
  await page.click("登录账号");
  const frame = "iframe[title='Velmo登录']";
  await session.waitForElement(frame);
  await session.switchToFrame(await session.find(frame));
  await session.waitForElement("#login-terms");
  await session.switchToParentFrame();
  await realClick("#login-terms", frame);
  await waitFor("the terms page handed to the opener", () => app.opened().includes(`${service.origin}/user/terms`));
  await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await page.waitGone(frame);
});

/** A listener on loopback that counts the connections it gets. */
async function countingListener(create) {
  const server = create((request, response) => response.end());
  let connections = 0;
  server.on("connection", () => (connections += 1));
  server.on("secureConnection", () => {});
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  onCleanup(() => server.close());
  return { port: server.address().port, connections: () => connections };
}

test("images of copied Markdown reach no listener on this machine; the service's own image loads", async () => {
  const http = await countingListener((handler) => createHttpServer(handler));
  // Its certificate is the service's, which the program trusts for this address.
  const tls = { cert: readFileSync(join(serviceStateDir, "server.pem")), key: readFileSync(join(serviceStateDir, "server-key.pem")) };
  const https = await countingListener((handler) => createHttpsServer(tls, handler));
  // The policy refuses the plain-http images itself, and says so.
  expectPolicyViolations(new RegExp(`http://127\\.0\\.0\\.1:${http.port}/`));
  const marker = `图片测试-${Date.now()}`;
  const own = `${service.origin}/static/avatar/7.png`;
  await showInPreview(
    [
      `# ${marker}`,
      "",
      `![本机图片](http://127.0.0.1:${http.port}/x.gif)`,
      "",
      `![本机加密图片](https://127.0.0.1:${https.port}/y.gif)`,
      "",
      "| 表格 | 图片 |",
      "| --- | --- |",
      `| ![表中图片](http://127.0.0.1:${http.port}/t.gif) | ![表中加密图片](https://127.0.0.1:${https.port}/t2.gif) |`,
      "",
      `[![链接中的图片](https://localhost:${https.port}/l.gif)](https://example.com/)`,
      "",
      `![服务头像](${own})`,
    ].join("\n"),
    marker,
  );
  // Every image has been decided: loaded, or refused.
  const images = await waitFor("every image to settle", async () => {
    const states = await session.execute(
      "return [...document.querySelectorAll('.md-preview img')].map((i) => [i.getAttribute('src'), i.complete, i.naturalWidth])",
    );
    return states.length === 6 && states.every(([, complete]) => complete) && states;
  }, { timeout: 20000 });
  const loaded = images.filter(([, , width]) => width > 0).map(([src]) => src);
  assert.deepEqual(loaded, [own]);
  assert.equal((await service.requests({ path: "/static/avatar/7.png" })).length, 1);
  assert.equal(http.connections(), 0, "no connection to the plain-http listener");
  assert.equal(https.connections(), 0, "no connection to the https listener");
});

test("a page of another site framing the panel gets no page of the program, and so no bridge", async () => {
  const framing = `${service.origin}/e2e/framing?url=${encodeURIComponent("velmo://localhost/index.html#/convert-panel")}`;
  await session.execute(
    `const frame = document.createElement("iframe");
     frame.id = "hostile"; frame.src = arguments[0];
     frame.addEventListener("load", () => (window.__hostileLoaded = true));
     document.body.append(frame);`,
    framing,
  );
  // The outer page's load waits for its own frame's.
  await waitFor("the framing page to load", () => session.execute("return window.__hostileLoaded === true"));
  assert.equal((await service.requests({ path: "/e2e/framing" })).length, 1);
  // Had it loaded, the inner frame would be of the program's own origin, readable from here.
  const inner = await session.execute(`
    const outer = document.getElementById("hostile").contentWindow;
    try {
      const doc = outer.frames[0].document;
      return { readable: true, root: !!doc.getElementById("root"), url: doc.URL };
    } catch (error) {
      return { readable: false, frames: outer.length };
    }`);
  assert.equal(inner.root ?? false, false, JSON.stringify(inner));
  await session.execute("document.getElementById('hostile').remove()");
});
