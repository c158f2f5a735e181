// The fonts the panel is drawn in: the header title and the preview's headings in Noto Serif CJK SC,
// the preview's body in Noto Sans CJK SC, Latin and Chinese alike, on the real program.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "./lib/app.mjs";
import { stopAll, waitFor } from "./lib/harness.mjs";

after(stopAll);

let app;
before(async () => {
  app = await startApp({ keyring: false });
});

/**
 * The width of `selector`'s text laid out in its own font stack, in the named family alone and in
 * the generic family alone, with its size and weight. Equal widths to the named family (and unequal
 * to the generic one) mean the stack's text is drawn in that family.
 */
const widths = (selector, family, generic) =>
  app.session.execute(
    `const [selector, family, generic] = arguments;
     const element = document.querySelector(selector);
     if (!element) return null;
     const style = getComputedStyle(element);
     const width = (stack) => {
       const probe = document.createElement("span");
       probe.textContent = element.textContent;
       Object.assign(probe.style, { position: "absolute", whiteSpace: "nowrap", visibility: "hidden", fontFamily: stack,
         fontSize: style.fontSize, fontWeight: style.fontWeight, fontStyle: style.fontStyle, letterSpacing: style.letterSpacing });
       document.body.append(probe);
       const result = probe.getBoundingClientRect().width;
       probe.remove();
       return result;
     };
     return { text: element.textContent, stack: style.fontFamily, own: width(style.fontFamily), named: width('"' + family + '"'),
              generic: width(generic) };`,
    selector, family, generic,
  );

test("the header title, the preview's headings and its body are drawn in the CJK families", async () => {
  await app.setClipboard("# 周报 Weekly Report 2024\n\n正文 body text：混排 mixed 12345。\n\n- 一条 item");
  await waitFor("the copied Markdown in the preview", () =>
    app.session.execute(`return /Weekly/.test(document.querySelector(".md-preview h1")?.textContent ?? "")`), { timeout: 20000 });
  const cases = [
    [".win-header__title", "Noto Serif CJK SC", "serif"],
    [".md-preview h1", "Noto Serif CJK SC", "serif"],
    [".md-preview p", "Noto Sans CJK SC", "sans-serif"],
  ];
  for (const [selector, family, generic] of cases) {
    const measured = await widths(selector, family, generic);
    assert.ok(measured, `${selector} is on the page`);
    assert.ok(Math.abs(measured.named - measured.generic) > 0.5, `${family} is installed and differs from ${generic}: ${JSON.stringify(measured)}`);
    assert.ok(Math.abs(measured.own - measured.named) < 0.01, `${selector} is drawn in ${family}: ${JSON.stringify(measured)}`);
  }
});
