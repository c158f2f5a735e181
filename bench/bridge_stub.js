// The bridge stubbed inside the page, for the bare web view of the launch benchmark: every call the
// front end makes is answered at once (in a microtask), as the program answers them for a fresh
// profile with nothing on the pasteboard, no session and no network, so the page draws the same
// panel without a native core. Injected at document start, before the entry module runs.
(() => {
  const floatNotify = location.hash === "#/float-notify";
  let listeners = 0;
  const answers = {
    "keyring|get": null,
    "store|load": 1,
    "store|get_store": null,
    "store|get": { exists: false, value: null },
    "store|has": false,
    "store|keys": [],
    "store|values": [],
    "store|entries": [],
    "store|length": 0,
    "event|listen": () => ++listeners,
    get_latest_clipboard: floatNotify ? { content: "https://chat.deepseek.com/a/chat/s/launch-bench", kind: "link" } : null,
    get_pending_update: null,
    get_app_version: "1.0.0",
    is_autostart_enabled: false,
  };
  const failures = { "http|fetch": "network is unreachable" };
  const reply = (message) => document.dispatchEvent(new CustomEvent("velmo:reply", { detail: JSON.stringify(message) }));
  document.addEventListener("velmo:call", (event) => {
    const { id, cmd } = JSON.parse(event.detail);
    queueMicrotask(() => {
      if (cmd in failures) return reply({ id, ok: false, error: failures[cmd] });
      const answer = answers[cmd];
      reply({ id, ok: true, value: typeof answer === "function" ? answer() : answer ?? null });
    });
  });
})();
