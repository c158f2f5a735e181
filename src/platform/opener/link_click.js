// Runs in every frame, in a script world of its own, and keeps clicks on links from taking the
// window off its page. The nearest enclosing link (HTML or SVG) of a primary click:
// - in the top frame, a link that would load another document (any address but a change of this
//   page's hash) never navigates; an address written with http, https, mailto or tel goes to the
//   system's handler instead, anything else (a relative address, about:blank, another path of the
//   application) does nothing;
// - in a frame, a link opening a new browsing context ("_blank") or replacing the top page
//   ("_top", "_parent" at the top) is handled the same way, its address resolved against the
//   frame's page; a frame's own links stay its own, except into the application's pages.
// Links into named frames are left to them.
(() => {
  if (window.__velmoLinkClick) return;
  window.__velmoLinkClick = true;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmoLinks;
  const openable = ["http://", "https://", "mailto:", "tel:"];
  const XLINK = "http://www.w3.org/1999/xlink";
  const top = window === window.top;
  const attribute = (link, name) => link.getAttribute(name) ?? (name === "href" ? link.getAttributeNS(XLINK, "href") : null);
  const withoutHash = (url) => url.href.slice(0, url.href.length - url.hash.length).replace(/#$/, "");

  // Whether a click on `link` with this target would replace the top page (true), load into a new
  // context ("new"), or stay inside this frame or a named one (false).
  const leaves = (target) => {
    if (target === "_blank") return "new";
    if (target === "_top" || (target === "_parent" && window.parent === window.top)) return true;
    if (target === "" || target === "_self" || target === "_parent") return top;
    return false;
  };

  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start && start.closest("a");
    if (!link) return;
    const address = attribute(link, "href");
    if (address === null) return;
    let url;
    try {
      url = new URL(address.trim(), document.baseURI);
    } catch (_) {
      url = null;
    }
    // No link of a frame leads into the application's own pages.
    if (!top && url && url.protocol === "velmo:") return event.preventDefault();
    const where = leaves((attribute(link, "target") || "").trim().toLowerCase());
    if (!where) return;
    // A new hash keeps the document: the page handles it (footnotes, its own routes). An address
    // without one ("" included) loads the document again.
    const sameDocument = url && url.href.includes("#") && withoutHash(url) === withoutHash(new URL(document.URL));
    if (where === true && top && sameDocument) return;
    event.preventDefault();
    // At the top only an address written whole: a relative one names a page of the application. A
    // frame's relative links name pages of its own site.
    const written = top ? address.trim().toLowerCase() : url ? url.href : "";
    if (url && handler && openable.some((scheme) => written.startsWith(scheme))) handler.postMessage(url.href);
  });
})();
