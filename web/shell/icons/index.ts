export { strokeIconProps } from "./strokeIconProps";
export type { IconProps } from "./strokeIconProps";
export {
  CheckIcon,
  ChevronDownIcon,
  CloseIcon,
  DocumentIcon,
  DownloadIcon,
  EditIcon,
  GearIcon,
  HistoryIcon,
  LinkIcon,
  MaximizeIcon,
  MinimizeIcon,
  PlusIcon,
  TrashIcon,
  UserIcon,
} from "./lineIcons";
export {
  ExcelFileIcon,
  ImageFileIcon,
  MarkdownFileIcon,
  PdfFileIcon,
  WeChatIcon,
  WordFileIcon,
} from "./colorIcons";
