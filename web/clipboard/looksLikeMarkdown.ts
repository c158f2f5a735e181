// The front end's own test for an AI answer written in Markdown. It is not the native watcher's
// test: that one splits lines at "\n" only, trims Unicode White_Space and rejects "||" as a table row.
const markdownSignPatterns: readonly RegExp[] = [
  /^#{1,6}\s/m, // heading
  /\*\*[^\n*]+?\*\*/, // bold
  /^[-*+]\s/m, // bullet
  /^```/m, // code fence
  /^\|.+\|/m, // table row
  /^\d+\.\s/m, // numbered item
];

/** True when at least two of the six Markdown signs appear in the text. */
export function looksLikeMarkdown(text: string | null | undefined): boolean {
  if (!text || !text.trim()) return false;
  return markdownSignPatterns.filter((pattern) => pattern.test(text)).length >= 2;
}
