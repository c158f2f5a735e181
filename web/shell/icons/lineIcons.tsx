import { strokeIconProps, type IconProps } from "./strokeIconProps";

export function CloseIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M6 6 18 18M18 6 6 18" />
    </svg>
  );
}

export function MinimizeIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M6 12h12" />
    </svg>
  );
}

export function MaximizeIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <rect x="6" y="6" width="12" height="12" rx="1.5" />
    </svg>
  );
}

export function ChevronDownIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="m6 9 6 6 6-6" />
    </svg>
  );
}

export function LinkIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1 1" />
      <path d="M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1-1" />
    </svg>
  );
}

export function CheckIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="m5 12 5 5 9-10" />
    </svg>
  );
}

export function PlusIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M12 5v14M5 12h14" />
    </svg>
  );
}

export function EditIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M16.5 4.5a2.12 2.12 0 0 1 3 3L8 19l-4 1 1-4Z" />
      <path d="M13 20h7" />
    </svg>
  );
}

export function TrashIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M4 7h16" />
      <path d="M9 7V5a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2" />
      <path d="m6 7 1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12" />
      <path d="M10 11v6M14 11v6" />
    </svg>
  );
}

export function DocumentIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8Z" />
      <path d="M14 3v5h5M9 13h6M9 17h6" />
    </svg>
  );
}

export function UserIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <circle cx="12" cy="8" r="4" />
      <path d="M5 20a7 7 0 0 1 14 0" />
    </svg>
  );
}

export function HistoryIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M4 12a8 8 0 1 0 2.34-5.66L4 8.5" />
      <path d="M4 4v4.5h4.5M12 8v4l3 2" />
    </svg>
  );
}

export function DownloadIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M12 4v11M7 10l5 5 5-5M5 20h14" />
    </svg>
  );
}

export function GearIcon(props: IconProps) {
  return (
    <svg {...strokeIconProps(props)}>
      <path d="M18.81 10.37 21.35 10.33 21.35 13.67 18.81 13.63 17.97 15.66 19.79 17.43 17.43 19.79 15.66 17.97 13.63 18.81 13.67 21.35 10.33 21.35 10.37 18.81 8.34 17.97 6.57 19.79 4.21 17.43 6.03 15.66 5.19 13.63 2.65 13.67 2.65 10.33 5.19 10.37 6.03 8.34 4.21 6.57 6.57 4.21 8.34 6.03 10.37 5.19 10.33 2.65 13.67 2.65 13.63 5.19 15.66 6.03 17.43 4.21 19.79 6.57 17.97 8.34Z" />
      <circle cx="12" cy="12" r="3" />
    </svg>
  );
}
