import { useCallback, useEffect, useState } from "react";
import { authedFetch, useAuth } from "../../session";
import { templatesUpdatedEvent } from "./templatesUpdated";
import type { OfficialTemplate, TemplateId, UserTemplate } from "./templateTypes";

type ListAnswer = {
  success?: unknown;
  data?: { userTemplates?: unknown; officialTemplates?: unknown } | null;
} | null;

const listOrEmpty = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** The user's and the official Word templates on the service, and the deletion of a user template. */
export function useTemplates() {
  const { token, clearAuth } = useAuth();
  const [userTemplates, setUserTemplates] = useState<UserTemplate[]>([]);
  const [officialTemplates, setOfficialTemplates] = useState<OfficialTemplate[]>([]);

  // Loads are neither cancelled nor ordered: the answer that arrives last wins.
  const fetchTemplates = useCallback(async () => {
    if (!token) return;
    let answer: ListAnswer;
    try {
      const response = await authedFetch("/v11/get-word-templates", { method: "GET" }, token, clearAuth);
      answer = JSON.parse(await response.text()) as ListAnswer;
    } catch {
      return;
    }
    if (answer?.success !== true) return;
    setUserTemplates(listOrEmpty<UserTemplate>(answer.data?.userTemplates));
    setOfficialTemplates(listOrEmpty<OfficialTemplate>(answer.data?.officialTemplates));
  }, [token, clearAuth]);

  // On the first render with a token and after every new sign-in.
  useEffect(() => {
    void fetchTemplates();
  }, [fetchTemplates]);

  useEffect(() => {
    const reload = () => void fetchTemplates();
    window.addEventListener(templatesUpdatedEvent, reload);
    return () => window.removeEventListener(templatesUpdatedEvent, reload);
  }, [fetchTemplates]);

  const deleteTemplate = useCallback(
    async (id: TemplateId): Promise<boolean> => {
      if (!token) return false;
      try {
        const response = await authedFetch(
          "/v11/delete-word-template",
          { method: "POST", body: JSON.stringify({ template_id: id }) },
          token,
          clearAuth,
        );
        const answer = JSON.parse(await response.text()) as { success?: unknown } | null;
        if (answer?.success !== true) return false;
      } catch {
        return false;
      }
      setUserTemplates((list) => list.filter((template) => template.id !== id));
      return true;
    },
    [token, clearAuth],
  );

  return { userTemplates, officialTemplates, fetchTemplates, deleteTemplate };
}
