// The page side of the bridge: a call it knows the native side would refuse as too large is
// rejected at once, without being sent.
import { invokeJsonText, invokeRaw, MAX_MESSAGE_BYTES } from "./bridge";

const sent: string[] = [];
document.addEventListener("velmo:call-piece", (event) => sent.push((event as CustomEvent<string>).detail));
document.addEventListener("velmo:call", (event) => sent.push((event as CustomEvent<string>).detail));
beforeEach(() => (sent.length = 0));

it("rejects a call in pieces longer than the native limit without sending any of it", async () => {
  const piece = "1,".repeat(MAX_MESSAGE_BYTES / 8); // a quarter of the limit
  await expect(invokeJsonText("save_downloaded_file", ["[", piece, piece, piece, piece, "1]"])).rejects.toBe(
    `bridge message larger than ${MAX_MESSAGE_BYTES} bytes`,
  );
  expect(sent).toHaveLength(0);
});

it("sends calls within the limit", () => {
  void invokeJsonText("save_downloaded_file", ['{"bytes":[1,2]}']);
  void invokeRaw("get_app_version");
  expect(sent).toHaveLength(4);
  expect(JSON.parse(sent.slice(0, 3).join(""))).toMatchObject({ cmd: "save_downloaded_file", args: { bytes: [1, 2] } });
  expect(JSON.parse(sent[3])).toMatchObject({ cmd: "get_app_version", args: {} });
});
