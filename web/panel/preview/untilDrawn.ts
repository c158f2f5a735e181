import { act } from "@testing-library/react";

/**
 * For tests: waits until none of the previews is busy drawing (the preview draws its first
 * screenful at once and the rest in later slices, later still on a busy machine). The test's own
 * time-out bounds the wait.
 */
export async function untilDrawn(...previews: Element[]): Promise<void> {
  while (previews.some((preview) => preview.getAttribute("aria-busy")))
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}
