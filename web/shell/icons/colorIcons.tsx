import { colorIconProps, type IconProps } from "./strokeIconProps";

// A page with a folded top-right corner, as a frame: outer outline minus the inner sheet.
const PAGE_FRAME =
  "M192 64h480l224 224v608a64 64 0 0 1-64 64H192a64 64 0 0 1-64-64V128a64 64 0 0 1 64-64Z" +
  "M192 128v768h640V320H640V128Z";

export function WordFileIcon(props: IconProps) {
  return (
    <svg {...colorIconProps(props)}>
      <rect x="448" y="160" width="480" height="704" rx="48" fill="#2A5699" />
      <path d="M576 296h272v48H576Zm0 112h272v48H576Zm0 112h272v48H576Zm0 112h272v48H576Z" fill="#FFFFFF" />
      <rect x="80" y="80" width="544" height="864" rx="40" fill="#FFFFFF" />
      <rect x="96" y="96" width="512" height="832" rx="32" fill="#2A5699" />
      <path
        d="M176 320h64l48 256 56-256h56l56 256 48-256h64l-80 384h-60l-56-248-56 248h-60Z"
        fill="#FFFFFF"
      />
    </svg>
  );
}

export function PdfFileIcon(props: IconProps) {
  return (
    <svg {...colorIconProps(props)}>
      <path d={PAGE_FRAME} fill="#d33b2c" fillRule="evenodd" />
      <path
        d="M320 720c80-120 160-300 160-390 0-60-60-60-50 10 20 140 170 260 290 280 60 10 60-50 0-50-120 0-300 70-400 150Z"
        fill="none"
        stroke="#d33b2c"
        strokeWidth="40"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function ImageFileIcon(props: IconProps) {
  return (
    <svg {...colorIconProps(props)}>
      <path
        d="M224 96h576a128 128 0 0 1 128 128v576a128 128 0 0 1-128 128H224A128 128 0 0 1 96 800V224A128 128 0 0 1 224 96Zm0 64a64 64 0 0 0-64 64v576a64 64 0 0 0 64 64h576a64 64 0 0 0 64-64V224a64 64 0 0 0-64-64Z"
        fill="#7b1fa2"
        fillRule="evenodd"
      />
      <circle cx="352" cy="352" r="80" fill="#7b1fa2" />
      <path d="M192 800l208-272 144 176 112-128 176 224Z" fill="#7b1fa2" />
    </svg>
  );
}

export function ExcelFileIcon(props: IconProps) {
  return (
    <svg {...colorIconProps(props)}>
      <path d="M384 64h256v288H320V128a64 64 0 0 1 64-64Z" fill="#21A366" />
      <path d="M640 64h256a64 64 0 0 1 64 64v224H640Z" fill="#33C481" />
      <path d="M320 352h320v288H320Z" fill="#107C41" />
      <path d="M640 352h320v288H640Z" fill="#21A366" />
      <path d="M320 640h640v256a64 64 0 0 1-64 64H384a64 64 0 0 1-64-64Z" fill="#185C37" />
      <path d="M320 256h224a64 64 0 0 1 64 64v480H320Z" fill="#000000" opacity=".1" />
      <path d="M320 288h192a64 64 0 0 1 64 64v480H320Z" fill="#000000" opacity=".2" />
      <path d="M320 288h224a32 32 0 0 1 32 32v448H320Z" fill="#000000" opacity=".2" />
      <path d="M320 256h192a64 64 0 0 1 64 64v448H320Z" fill="#000000" opacity=".1" />
      <rect x="64" y="224" width="512" height="512" rx="64" fill="#107C41" />
      <path
        d="M176 336h88l64 112 64-112h88L376 480l112 160h-88l-72-120-72 120h-88l112-160Z"
        fill="#FFFFFF"
      />
    </svg>
  );
}

export function MarkdownFileIcon(props: IconProps) {
  return (
    <svg {...colorIconProps(props)}>
      <path d={PAGE_FRAME} fill="#20B2AA" fillRule="evenodd" />
      <rect x="64" y="512" width="896" height="320" rx="48" fill="#20B2AA" />
      <path
        d="M176 768V576h64l56 80 56-80h64v192h-64V672l-56 80-56-80v96Zm432-192h64v96h56l-88 96-88-96h56Z"
        fill="#FFFFFF"
      />
    </svg>
  );
}

// Each bubble is an ellipse with two round eyes cut out of it.
const bubble = (cx: number, cy: number, rx: number, ry: number, eye: number, gap: number) =>
  `M${cx - rx} ${cy}a${rx} ${ry} 0 1 0 ${2 * rx} 0a${rx} ${ry} 0 1 0 ${-2 * rx} 0Z` +
  [cx - gap, cx + gap]
    .map((ex) => `M${ex - eye} ${cy - ry / 3}a${eye} ${eye} 0 1 0 ${2 * eye} 0a${eye} ${eye} 0 1 0 ${-2 * eye} 0Z`)
    .join("");

export function WeChatIcon(props: IconProps) {
  return (
    <svg {...colorIconProps(props)}>
      <path d={bubble(380, 360, 300, 250, 40, 120)} fill="#28C445" fillRule="evenodd" />
      <path d="M170 540l-50 130 150-70Z" fill="#28C445" />
      <path d={bubble(704, 680, 240, 200, 32, 96)} fill="#28C445" fillRule="evenodd" />
      <path d="M860 810l60 100-140-50Z" fill="#28C445" />
    </svg>
  );
}
