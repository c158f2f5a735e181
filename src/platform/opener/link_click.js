// Hands a click on a link that opens a new browsing context to the system's handler instead:
// the nearest enclosing link of the clicked element, target "_blank", address starting with
// "http://", "https://", "mailto:" or "tel:". The page does not navigate.
(() => {
  if (window.__velmoLinkClick) return;
  window.__velmoLinkClick = true;
  const schemes = ["http://", "https://", "mailto:", "tel:"];
  let next = 1;
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start && start.closest("a");
    if (!link || link.target !== "_blank") return;
    const address = (link.getAttribute("href") || "").trim().toLowerCase();
    if (!schemes.some((scheme) => address.startsWith(scheme))) return;
    const url = link.href;
    event.preventDefault();
    const id = "velmo-opener-" + next++;
    document.dispatchEvent(
      new CustomEvent("velmo:call", { detail: JSON.stringify({ id, cmd: "opener|open_url", args: { url } }) }),
    );
  });
})();
