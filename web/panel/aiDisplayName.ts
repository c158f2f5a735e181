import { findPlatformById } from "../clipboard";

/** The name that heads the AI's answers: the share platform's display name, or "AI". */
export function aiDisplayName(platformId: string | null | undefined): string {
  if (!platformId) return "AI";
  return findPlatformById(platformId)?.name ?? "AI";
}
