// The URL opener's page script (injected natively into every page of the application).
import script from "../../src/platform/opener/link_click.js?raw";

const sent: { id: string; cmd: string; args: { url: string } }[] = [];
document.addEventListener("velmo:call", (event) => sent.push(JSON.parse((event as CustomEvent<string>).detail)));

beforeAll(() => {
  new Function(script)();
  new Function(script)(); // injected twice, still one handler
});

beforeEach(() => {
  sent.length = 0;
  document.body.innerHTML = "";
});

function clickOn(html: string, selector = "a", init: MouseEventInit = {}) {
  document.body.innerHTML = html;
  const target = document.querySelector(selector)!;
  const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
  target.dispatchEvent(event);
  return event;
}

it.each([
  ['<a href="https://s.example/f.docx" target="_blank">f</a>', "https://s.example/f.docx"],
  ['<a href="http://s.example/" target="_blank">f</a>', "http://s.example/"],
  ['<a href="mailto:a@b.example" target="_blank">m</a>', "mailto:a@b.example"],
  ['<a href="tel:+861234" target="_blank">t</a>', "tel:+861234"],
  // Links that would navigate the page itself go out too: the page is never replaced.
  ['<a href="https://s.example/p">no target</a>', "https://s.example/p"],
  ['<a href="https://s.example/p" target="_self">self</a>', "https://s.example/p"],
  ['<a href="https://s.example/p" target=" _TOP ">top</a>', "https://s.example/p"],
])("hands %s to the opener and keeps the page", (html, url) => {
  const event = clickOn(html);
  expect(event.defaultPrevented).toBe(true);
  expect(sent).toHaveLength(1);
  expect(sent[0]).toMatchObject({ cmd: "opener|open_url", args: { url } });
  expect(typeof sent[0].id).toBe("string"); // never collides with the bridge module's numeric ids
});

it("uses the nearest enclosing link of the clicked element", () => {
  const event = clickOn('<a href="https://s.example/" target="_blank"><span><b>deep</b></span></a>', "b");
  expect(event.defaultPrevented).toBe(true);
  expect(sent[0].args.url).toBe("https://s.example/");
});

it.each([
  ["a link into a named frame", '<a href="https://s.example/" target="login-frame">x</a>', {}],
  ["another scheme", '<a href="javascript:alert(1)" target="_blank">x</a>', {}],
  ["a file link", '<a href="file:///etc/passwd" target="_blank">x</a>', {}],
  ["a relative link", '<a href="#/convert-panel" target="_blank">x</a>', {}],
  ["an empty address", '<a href="" target="_blank">x</a>', {}],
  ["no address", '<a target="_blank">x</a>', {}],
  ["a middle click", '<a href="https://s.example/" target="_blank">x</a>', { button: 1 }],
])("leaves %s alone", (_, html, init) => {
  const event = clickOn(html, "a", init);
  expect(sent).toHaveLength(0);
  expect(event.defaultPrevented).toBe(false);
});

it("leaves a click the page has handled itself", () => {
  document.body.innerHTML = '<a href="https://s.example/" target="_blank">x</a>';
  const link = document.querySelector("a")!;
  link.addEventListener("click", (e) => e.preventDefault());
  link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  expect(sent).toHaveLength(0);
});
