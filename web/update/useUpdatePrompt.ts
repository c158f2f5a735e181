import { useEffect, useSyncExternalStore } from "react";
import { getUpdatePrompt, retainUpdateWatch, subscribeUpdatePrompt, type UpdatePrompt } from "./updatePrompt";

/** The page's update prompt, followed while the calling component is mounted. */
export function useUpdatePrompt(): UpdatePrompt | null {
  useEffect(() => retainUpdateWatch(), []);
  return useSyncExternalStore(subscribeUpdatePrompt, getUpdatePrompt);
}
