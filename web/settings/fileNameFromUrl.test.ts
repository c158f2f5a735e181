import { fileNameFromUrl } from "./fileNameFromUrl";

const NOW = 1765843200123;
beforeEach(() => vi.spyOn(Date, "now").mockReturnValue(NOW));
afterEach(() => vi.restoreAllMocks());

const files = "https://127.0.0.2:47443/files/3fa9";

it.each([
  ["the last piece of the path", `${files}/report.docx`, "word", "report.docx"],
  ["a path ending in a slash", `${files}/report.pdf/`, "pdf", "report.pdf"],
  ["query and fragment left out", `${files}/report.pdf?sig=a/b.c&x=1#page=2.5`, "pdf", "report.pdf"],
  ["a percent-encoded Chinese title", `${files}/%E5%91%A8%E6%8A%A5.docx`, "word", "周报.docx"],
  ["a stray percent kept undecoded", `${files}/100%.pdf`, "pdf", "100%.pdf"],
  ["escapes that are not UTF-8 kept undecoded", `${files}/%FF%FE.md`, "md", "%FF%FE.md"],
  ["reserved characters", `${files}/a%3Ab*c%3F.docx`, "word", "a-b-c-.docx"],
  ["quote, angle brackets and bar", `${files}/%22x%3Cy%3E%7Cz%22.png`, "image", "-x-y--z-.png"],
  ["an encoded slash inside the name", `${files}/Q1%2FQ2.xlsx`, "excel", "Q1-Q2.xlsx"],
  ["an encoded backslash", `${files}/a%5Cb.md`, "md", "a-b.md"],
  ["encoded climbing out of the folder", `${files}/..%2F..%2F.bashrc`, "md", "..-..-.bashrc"],
  ["an absolute path encoded", `${files}/%2Fetc%2Fcron.d%2Fjob`, "md", "-etc-cron.d-job"],
  ["a NUL byte", `${files}/evil.sh%00.pdf`, "pdf", "evil.sh-.pdf"],
  ["other control characters", `${files}/a%1B%7Fb.pdf`, "pdf", "a--b.pdf"],
  ["a right-to-left override", `${files}/report%E2%80%AEcod.docx`, "word", "report-cod.docx"],
  ["the other bidirectional controls", `${files}/${encodeURIComponent("a\u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069\u200e\u200f\u061cb")}.pdf`, "pdf", "a-----------b.pdf"],
  ["whitespace runs folded and trimmed", `${files}/%20two%09%20%20words.pdf%E3%80%80`, "pdf", "two words.pdf"],
  ["the extension of the URL kept over the format's", `${files}/notes.txt`, "pdf", "notes.txt"],
  ["a hidden-file name", `${files}/.env`, "md", ".env"],
])("%s", (_case, url, format, name) => {
  expect(fileNameFromUrl(url, format as never)).toBe(name);
});

it("keeps a very long name whole; the native save fits it to the file system", () => {
  const stem = "长".repeat(200);
  expect(fileNameFromUrl(`${files}/${encodeURIComponent(stem)}.docx`, "word")).toBe(`${stem}.docx`);
});

it.each([
  ["only a host", "https://127.0.0.2:47443", "word", "docx"],
  ["the root path", "https://127.0.0.2:47443/?name=a.pdf", "pdf", "pdf"],
  ["a relative address", "/files/report.pdf", "pdf", "pdf"],
  ["no address at all", "", "excel", "xlsx"],
  ["a malformed address", "https://[::1/report.pdf", "image", "png"],
  ["a piece without a dot", `${files}/download`, "excel", "xlsx"],
  ["a dot piece resolved away", `${files}/.`, "md", "md"],
  ["a piece decoding to a space and two dots", `${files}/%20..`, "word", "docx"],
  ["a piece decoding to two dots", `${files}/%2E%2E%20`, "pdf", "pdf"],
  ["a piece of only separators", `${files}/%2F%5C`, "image", "png"],
])("falls back to the default name for %s", (_case, url, format, extension) => {
  expect(fileNameFromUrl(url, format as never)).toBe(`Velmo-${NOW}.${extension}`);
});
