/** The plain-text flavour: the HTML with every tag removed, nothing else changed. */
export function articlePlainText(html: string): string {
  return html.replace(/<[^>]*>/g, "");
}

function canWriteClipboardItems(): boolean {
  return (
    typeof ClipboardItem !== "undefined" &&
    typeof navigator !== "undefined" &&
    typeof navigator.clipboard?.write === "function"
  );
}

/** Puts the article on the clipboard as HTML plus plain text; rejects when the clipboard cannot be written. */
export async function writeArticleClipboard(html: string): Promise<void> {
  const text = articlePlainText(html);
  if (canWriteClipboardItems()) {
    const item = new ClipboardItem({
      "text/html": new Blob([html], { type: "text/html" }),
      "text/plain": new Blob([text], { type: "text/plain" }),
    });
    await navigator.clipboard.write([item]);
    return;
  }

  const onCopy = (event: ClipboardEvent) => {
    event.clipboardData?.setData("text/html", html);
    event.clipboardData?.setData("text/plain", text);
    event.preventDefault();
  };
  document.addEventListener("copy", onCopy);
  let copied: boolean;
  try {
    copied = document.execCommand("copy");
  } finally {
    document.removeEventListener("copy", onCopy);
  }
  if (!copied) throw new Error("复制失败");
}
