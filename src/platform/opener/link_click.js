// Hands a click on a link for the outside world to the system's handler instead: the nearest
// enclosing link of the clicked element, opening in a new browsing context ("_blank") or in this
// page (no target, "_self", "_top", "_parent"), address starting with "http://", "https://",
// "mailto:" or "tel:". The page does not navigate; links into named frames are left to them.
(() => {
  if (window.__velmoLinkClick) return;
  window.__velmoLinkClick = true;
  const schemes = ["http://", "https://", "mailto:", "tel:"];
  const targets = ["", "_blank", "_self", "_top", "_parent"];
  let next = 1;
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start && start.closest("a");
    if (!link || !targets.includes(link.target.trim().toLowerCase())) return;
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
