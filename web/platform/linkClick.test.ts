// The link-click script (injected natively into every frame, in a script world of its own).
import script from "../../src/platform/opener/link_click.js?raw";

type Handlers = { webkit?: { messageHandlers: { velmoLinks: { postMessage: (url: string) => void } } } };

const opened: string[] = [];
const install = (target: Window) => {
  (target as Window & Handlers).webkit = { messageHandlers: { velmoLinks: { postMessage: (url) => opened.push(url) } } };
  const run = new (target as unknown as { Function: FunctionConstructor }).Function(script);
  run();
  run(); // injected twice, still one handler
};

beforeAll(() => install(window));

beforeEach(() => {
  opened.length = 0;
  document.body.innerHTML = "";
});

function clickIn(doc: Document, html: string, selector: string, init: MouseEventInit) {
  doc.body.innerHTML = html;
  const target = doc.querySelector(selector)!;
  const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
  target.dispatchEvent(event);
  return event;
}
const clickOn = (html: string, selector = "a", init: MouseEventInit = {}) => clickIn(document, html, selector, init);

const svg = (inner: string) => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">${inner}</svg>`;

it.each([
  ['<a href="https://s.example/f.docx" target="_blank">f</a>', "https://s.example/f.docx"],
  ['<a href="http://s.example/" target="_blank">f</a>', "http://s.example/"],
  ['<a href="mailto:a@b.example" target="_blank">m</a>', "mailto:a@b.example"],
  ['<a href="tel:+861234" target="_blank">t</a>', "tel:+861234"],
  // Links that would navigate the page itself go out too: the page is never replaced.
  ['<a href="https://s.example/p">no target</a>', "https://s.example/p"],
  ['<a href="https://s.example/p" target="_self">self</a>', "https://s.example/p"],
  ['<a href="https://s.example/p" target=" _TOP ">top</a>', "https://s.example/p"],
  // Diagram links are SVG elements, whose href and target are no plain texts.
  [svg('<a href="https://s.example/d"><text>d</text></a>'), "https://s.example/d"],
  [svg('<a xlink:href="https://s.example/x" target="_blank"><text>x</text></a>'), "https://s.example/x"],
])("hands %s to the opener and keeps the page", (html, url) => {
  const event = clickOn(html, html.startsWith("<svg") ? "text" : "a");
  expect(event.defaultPrevented).toBe(true);
  expect(opened).toEqual([url]);
});

it("uses the nearest enclosing link of the clicked element", () => {
  const event = clickOn('<a href="https://s.example/" target="_blank"><span><b>deep</b></span></a>', "b");
  expect(event.defaultPrevented).toBe(true);
  expect(opened).toEqual(["https://s.example/"]);
});

it.each([
  ["a relative link", '<a href="source">x</a>'],
  ["another page of the application", '<a href="index.html?x#/float-notify">x</a>'],
  ["about:blank", '<a href="about:blank">x</a>'],
  ["another scheme", '<a href="javascript:alert(1)" target="_blank">x</a>'],
  ["a file link", '<a href="file:///etc/passwd" target="_blank">x</a>'],
  ["a hash opening a new window", '<a href="#/convert-panel" target="_blank">x</a>'],
  ["an empty address in a new window", '<a href="" target="_blank">x</a>'],
  ["an empty address, which would load the page again", '<a href="">x</a>'],
  ["a relative diagram link", svg('<a href="foo" target="_self"><text>x</text></a>')],
])("keeps %s from loading anything, and opens nothing", (_, html) => {
  const event = clickOn(html, html.startsWith("<svg") ? "text" : "a");
  expect(event.defaultPrevented).toBe(true);
  expect(opened).toEqual([]);
});

it.each([
  ["a change of this page's hash", '<a href="#fn-1">x</a>', {}],
  ["a diagram link to a hash", svg('<a href="#n"><text>x</text></a>'), {}],
  ["a link into a named frame", '<a href="https://s.example/" target="login-frame">x</a>', {}],
  ["no address", '<a target="_blank">x</a>', {}],
  ["a middle click", '<a href="https://s.example/" target="_blank">x</a>', { button: 1 }],
])("leaves %s alone", (_, html, init) => {
  const event = clickOn(html, html.startsWith("<svg") ? "text" : "a", init);
  expect(opened).toEqual([]);
  expect(event.defaultPrevented).toBe(false);
});

it("leaves a click the page has handled itself", () => {
  document.body.innerHTML = '<a href="https://s.example/" target="_blank">x</a>';
  const link = document.querySelector("a")!;
  link.addEventListener("click", (e) => e.preventDefault());
  link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  expect(opened).toEqual([]);
});

describe("in a frame", () => {
  let frame: HTMLIFrameElement;
  beforeEach(() => {
    frame = document.createElement("iframe");
    document.body.append(frame);
    install(frame.contentWindow!);
  });
  const clickInFrame = (html: string) => clickIn(frame.contentDocument!, html, "a", {});

  it.each([
    ['<a href="https://s.example/terms" target="_blank">terms</a>', "https://s.example/terms"],
    ['<a href="https://s.example/p" target="_top">top</a>', "https://s.example/p"],
    ['<a href="https://s.example/p" target="_parent">parent</a>', "https://s.example/p"],
    // The frame's relative links name its own site's pages.
    ['<a href="/user/terms" target="_blank">terms</a>', `${location.origin}/user/terms`],
  ])("hands %s to the opener", (html, url) => {
    expect(clickInFrame(html).defaultPrevented).toBe(true);
    expect(opened).toEqual([url]);
  });

  it("keeps a link that would replace the top page with anything else from loading", () => {
    expect(clickInFrame('<a href="about:blank" target="_top">x</a>').defaultPrevented).toBe(true);
    expect(opened).toEqual([]);
  });

  it("keeps a frame's link into the application's pages from loading", () => {
    expect(clickInFrame('<a href="velmo://localhost/index.html#/convert-panel">x</a>').defaultPrevented).toBe(true);
    expect(opened).toEqual([]);
  });

  it("leaves the frame's own links to the frame", () => {
    expect(clickInFrame('<a href="https://s.example/forgot">forgot</a>').defaultPrevented).toBe(false);
    expect(opened).toEqual([]);
  });
});
