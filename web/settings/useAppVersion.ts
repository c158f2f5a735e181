import { useEffect, useState } from "react";
import { invoke } from "../platform";

/** The program's version text; empty until it is known, and when it cannot be asked. */
export function useAppVersion(): string {
  const [version, setVersion] = useState("");
  useEffect(() => {
    let removed = false;
    invoke("get_app_version").then(
      (text) => !removed && setVersion(text),
      () => undefined,
    );
    return () => {
      removed = true;
    };
  }, []);
  return version;
}
