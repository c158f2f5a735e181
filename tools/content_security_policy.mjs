// The content security policy's text, from the table in config/app.json (app.security.csp):
// for the application scheme's header, or for the <meta> of index.html, which leaves out the
// directives only a header can carry. Read by the front end's build and by the tests.
import { readFileSync } from "node:fs";

const appJson = new URL("../config/app.json", import.meta.url);

export function policyTable() {
  return JSON.parse(readFileSync(appJson, "utf8")).app.security.csp.directives;
}

/** → the policy text; `origins` {service, file1, file2}; `meta`: without header-only directives. */
export function policyText(origins, { meta = false } = {}) {
  return policyTable()
    .filter((directive) => !(meta && directive.headerOnly))
    .map((directive) => [directive.name, ...directive.sources.map((s) => s.replace(/^\{(\w+)\}$/, (_, key) => origins[key]))].join(" "))
    .join("; ");
}
