import { defaultSettings, settingsFromStored } from "./storedSettings";

const defaults = { ...defaultSettings };

it.each([
  ["a file without any key", {}, defaults],
  ["only the notice switch stored", { floatNotify: false }, { ...defaults, floatNotify: false }],
  [
    "every key stored",
    { clipboardListening: false, floatNotify: false, autostart: true, downloadDir: "/srv/out" },
    { clipboardListening: false, floatNotify: false, autostart: true, downloadDir: "/srv/out" },
  ],
  ["null for every key", { clipboardListening: null, floatNotify: null, autostart: null, downloadDir: null }, defaults],
  ["switches stored as texts", { clipboardListening: "false", floatNotify: "false", autostart: "true" }, defaults],
  ["switches stored as numbers", { clipboardListening: 0, floatNotify: 0, autostart: 1 }, defaults],
  ["a switch stored as an object", { clipboardListening: { on: false } }, defaults],
  ["a folder stored as a number", { downloadDir: 7 }, defaults],
  ["a folder stored as a list", { downloadDir: ["/srv/out"] }, defaults],
  ["an empty folder", { downloadDir: "" }, defaults],
  ["a folder of only spaces", { downloadDir: "   " }, defaults],
  ["a folder of tabs and ideographic spaces", { downloadDir: "\t\u3000\n" }, defaults],
  ["a folder with blanks around it, kept as stored", { downloadDir: " /srv/out " }, { ...defaults, downloadDir: " /srv/out " }],
])("reads %s", (_case, stored, expected) => {
  expect(settingsFromStored(stored)).toEqual(expected);
});
