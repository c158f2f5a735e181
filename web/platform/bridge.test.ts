// The page side of the bridge: a call it knows the native side would refuse as too large is
// rejected at once, without being sent.
import { invokeRaw, MAX_MESSAGE_BYTES } from "./bridge";

const sent: string[] = [];
document.addEventListener("velmo:call", (event) => sent.push((event as CustomEvent<string>).detail));
beforeEach(() => (sent.length = 0));

// The message is 400 MiB of text: building it takes seconds on a loaded two-core machine.
it("rejects a call longer than the native limit without sending it", async () => {
  const quarter = "x".repeat(MAX_MESSAGE_BYTES / 4 + 1);
  await expect(invokeRaw("read_clipboard_text", { parts: [quarter, quarter, quarter, quarter] })).rejects.toBe(
    `bridge message larger than ${MAX_MESSAGE_BYTES} bytes`,
  );
  expect(sent).toHaveLength(0);
}, 60_000);

it("sends calls within the limit", () => {
  void invokeRaw("save_downloaded_file", { bytes: [1, 2] });
  void invokeRaw("get_app_version");
  expect(sent.map((text) => JSON.parse(text))).toMatchObject([
    { cmd: "save_downloaded_file", args: { bytes: [1, 2] } },
    { cmd: "get_app_version", args: {} },
  ]);
});
