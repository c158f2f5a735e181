import { render } from "@testing-library/react";
import type { ComponentType } from "react";
import * as icons from ".";
import type { IconProps } from ".";

type Icon = ComponentType<IconProps>;

const LINE_ICONS = [
  "CloseIcon", "MinimizeIcon", "MaximizeIcon", "ChevronDownIcon", "LinkIcon", "CheckIcon", "PlusIcon",
  "EditIcon", "TrashIcon", "DocumentIcon", "UserIcon", "HistoryIcon", "DownloadIcon", "GearIcon",
] as const;

// Each colour icon with the colours of its shapes ("#000000" is the translucent black).
const COLOR_ICONS = [
  ["WordFileIcon", ["#2A5699", "#FFFFFF"]],
  ["PdfFileIcon", ["#d33b2c"]],
  ["ImageFileIcon", ["#7b1fa2"]],
  ["ExcelFileIcon", ["#21A366", "#107C41", "#33C481", "#185C37", "#000000", "#FFFFFF"]],
  ["MarkdownFileIcon", ["#20B2AA", "#FFFFFF"]],
  ["WeChatIcon", ["#28C445"]],
] as const;

const svgOf = (name: string, props: IconProps = {}) => {
  const Component = (icons as unknown as Record<string, Icon>)[name];
  const { container } = render(<Component {...props} />);
  expect(container.children).toHaveLength(1);
  return container.firstElementChild as SVGSVGElement;
};

const colorsOf = (svg: SVGSVGElement) => {
  const colors = new Set<string>();
  for (const shape of svg.querySelectorAll("*")) {
    for (const attribute of ["fill", "stroke"]) {
      const value = shape.getAttribute(attribute);
      if (value && value !== "none") colors.add(value);
    }
  }
  return colors;
};

describe("icons", () => {
  it("has the twenty icons", () => {
    const exported = Object.keys(icons).filter((name) => name.endsWith("Icon"));
    expect(exported.sort()).toEqual([...LINE_ICONS, ...COLOR_ICONS.map(([name]) => name)].sort());
  });

  it.each([...LINE_ICONS, ...COLOR_ICONS.map(([name]) => name)])("%s is 18 × 18 and hidden from assistive technology", (name) => {
    const svg = svgOf(name);
    expect(svg.tagName).toBe("svg");
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["18", "18"]);
    expect(svg).toHaveAttribute("aria-hidden", "true");
    expect(svg.children.length).toBeGreaterThan(0);
  });

  it.each(LINE_ICONS)("%s draws in the text colour on the 24 grid and lets given props replace only what they name", (name) => {
    const svg = svgOf(name, { size: 15, className: "cv-chevron", strokeWidth: 2.4 });
    expect(svg).toHaveAttribute("viewBox", "0 0 24 24");
    expect(svg).toHaveAttribute("class", "cv-chevron");
    expect(svg).toHaveAttribute("stroke-width", "2.4");
    expect([svg.getAttribute("width"), svg.getAttribute("height")]).toEqual(["15", "15"]);
    expect(svg).toHaveAttribute("stroke", "currentColor");
    expect(svg).toHaveAttribute("fill", "none");
    expect(svg).toHaveAttribute("stroke-linecap", "round");
    expect(svg).toHaveAttribute("stroke-linejoin", "round");
    expect(colorsOf(svg)).toEqual(new Set()); // no shape sets a colour of its own
  });

  it.each(COLOR_ICONS)("%s has fixed fills on the 1024 grid", (name, colors) => {
    const svg = svgOf(name, { size: 20, className: "record-icon" });
    expect(svg).toHaveAttribute("viewBox", "0 0 1024 1024");
    expect(svg).toHaveAttribute("class", "record-icon");
    expect(svg.getAttribute("width")).toBe("20");
    expect(colorsOf(svg)).toEqual(new Set(colors));
  });
});
