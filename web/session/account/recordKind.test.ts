import { recordKind } from "./recordKind";

describe("recordKind", () => {
  it.each([
    ["pdf", "https://f.test/a.pdf", "pdf"],
    ["word", "https://f.test/pdf-notes.docx", "pdf"], // the rules run in order over the joined text
    ["excel", undefined, "excel"],
    [undefined, "https://f.test/t.xlsx", "excel"],
    ["XLS", undefined, "excel"],
    ["image", undefined, "image"],
    ["图片", undefined, "image"],
    [undefined, "https://f.test/a.PNG", "image"],
    [undefined, "https://f.test/a.jpg", "image"],
    ["markdown", undefined, "md"],
    [undefined, "https://f.test/a.md", "md"],
    ["", "https://f.test/a.md", "md"],
    [undefined, "https://f.test/a.md?x=1", "word"],
    ["word", "https://f.test/a.docx", "word"],
    [undefined, undefined, "word"],
  ])("type %j with file %j is %s", (convert_type, remote_file_name, kind) => {
    expect(recordKind({ convert_type, remote_file_name })).toBe(kind);
  });
});
