import type { ReactNode } from "react";
import { CheckIcon } from "../shell/icons";
import { Spinner } from "../shell/Spinner";
import { formatButtons } from "./formatButtons";
import type { ExportFormat } from "./exportFormat";
import type { ConvertStatus } from "./useConvert";

type Props = {
  activeFormat: ExportFormat | null;
  status: ConvertStatus;
  disabled: boolean;
  onConvert: (format: ExportFormat) => void;
  /** The sixth cell: the article-copy button. */
  children?: ReactNode;
};

/** The export buttons; the one of the running or just finished conversion shows how it went. */
export function FormatGrid({ activeFormat, status, disabled, onConvert, children }: Props) {
  return (
    <div className="cv-formats">
      {formatButtons.map(({ format, label, Icon, look }) => {
        const active = format === activeFormat;
        const loading = active && status === "loading";
        const done = active && status === "success";
        const state = loading ? " cv-format--loading" : done ? " cv-format--success" : "";
        return (
          <button
            key={format}
            type="button"
            className={`cv-format cv-format--${look}${state}`}
            data-format={format}
            disabled={disabled}
            aria-busy={loading || undefined}
            onClick={() => onConvert(format)}
          >
            {loading ? <Spinner size={18} /> : done ? <CheckIcon size={18} /> : <Icon size={18} />}
            <span className="cv-format__label">{loading ? "转换中" : done ? "完成" : label}</span>
          </button>
        );
      })}
      {children}
    </div>
  );
}
