// The CommonMark examples package, read by the preview's differential test.
declare module "commonmark-spec" {
  export const tests: Array<{ markdown: string; html: string; section: string; number: number }>;
}
