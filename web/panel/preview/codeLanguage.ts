/** The word after "language-" in a code element's class, lower-cased; cut at the first character that is no letter, digit or underscore. */
export function codeLanguage(className: string | undefined): string {
  const match = /language-([\p{L}\p{M}\p{N}_]+)/u.exec(className ?? "");
  return match ? match[1].toLowerCase() : "";
}
