import { useCallback, useEffect, useRef, useState } from "react";
import type { ConvertRecord } from "../serviceApi";
import { fetchConvertRecords } from "./fetchConvertRecords";

/** The first page of export records, asked when the tab is selected until one answer came. */
export function useConvertRecords(token: string, clearAuth: () => Promise<void>) {
  const [records, setRecords] = useState<ConvertRecord[] | null>(null);
  const [loading, setLoading] = useState(false);
  const asking = useRef(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const loadRecords = useCallback(async () => {
    if (!token || records !== null || asking.current) return;
    asking.current = true;
    setLoading(true);
    try {
      const page = await fetchConvertRecords(1, token, clearAuth);
      if (shown.current) setRecords(page?.list ?? []);
    } catch {
      // not loaded: the next selection of the tab asks again
    } finally {
      asking.current = false;
      if (shown.current) setLoading(false);
    }
  }, [token, clearAuth, records]);

  return { records, loading, loadRecords };
}
