export { UpdatePill } from "./UpdatePill";
export { UpdateErrorLine } from "./UpdateErrorLine";
export { useUpdatePrompt } from "./useUpdatePrompt";
export type { UpdatePrompt } from "./updatePrompt";
