/** The word after "language-" in a code element's class, lower-cased; cut at the first non-word character. */
export function codeLanguage(className: string | undefined): string {
  const match = /language-(\w+)/.exec(className ?? "");
  return match ? match[1].toLowerCase() : "";
}
