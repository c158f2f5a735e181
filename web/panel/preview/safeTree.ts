// What react-markdown does to a tree after its transforms, for trees drawn without it: raw HTML is
// shown as text and URLs are made safe. Doing it twice changes nothing more.
import type { Element, Nodes, Root } from "hast";
import { urlAttributes } from "html-url-attributes";
import { defaultUrlTransform } from "react-markdown";
import { visit } from "unist-util-visit";

export function makeTreeSafe(tree: Root): Root {
  visit(tree, (node: Nodes, index, parent) => {
    if (node.type === "raw" && parent && typeof index === "number") {
      parent.children[index] = { type: "text", value: node.value };
      return index;
    }
    if (node.type === "element") transformUrls(node);
    return undefined;
  });
  return tree;
}

function transformUrls(node: Element) {
  for (const key in urlAttributes) {
    if (Object.hasOwn(urlAttributes, key) && Object.hasOwn(node.properties, key)) {
      const test = urlAttributes[key];
      if (test === null || test.includes(node.tagName)) {
        node.properties[key] = defaultUrlTransform(String(node.properties[key] || ""));
      }
    }
  }
}
