import type { SVGProps } from "react";

export type IconProps = { size?: number } & SVGProps<SVGSVGElement>;

/** Attributes of a line icon: drawn in the text colour on a 24-unit grid; given props win. */
export function strokeIconProps({ size = 18, ...rest }: IconProps): SVGProps<SVGSVGElement> {
  return {
    width: size,
    height: size,
    viewBox: "0 0 24 24",
    fill: "none",
    stroke: "currentColor",
    strokeWidth: 1.8,
    strokeLinecap: "round",
    strokeLinejoin: "round",
    "aria-hidden": true,
    ...rest,
  };
}

/** Attributes of a colour icon: fixed fills on a 1024-unit grid; given props win. */
export function colorIconProps({ size = 18, ...rest }: IconProps): SVGProps<SVGSVGElement> {
  return { width: size, height: size, viewBox: "0 0 1024 1024", "aria-hidden": "true", ...rest };
}
