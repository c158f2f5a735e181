import { activateOnKeys } from "../../shell/buttonKeys";
import { DocumentIcon, EditIcon, TrashIcon } from "../../shell/icons";
import { tileLetter } from "./templateNames";
import type { TemplateType } from "./templateTypes";

type Props = {
  type: TemplateType;
  name: string;
  selected: boolean;
  /** Manage mode: only user cards get it. */
  manage?: boolean;
  onClick: () => void;
  onEdit?: () => void;
  onDelete?: () => void;
};

/** One template in the picker: a coloured tile and the name below it. */
export function TemplateCard({ type, name, selected, manage = false, onClick, onEdit, onDelete }: Props) {
  return (
    <div
      className={"tp-card" + (selected ? " tp-card--selected" : "")}
      role="button"
      tabIndex={0}
      aria-pressed={selected}
      onClick={manage ? undefined : onClick}
      onKeyDown={activateOnKeys(manage ? undefined : onClick)}
    >
      {manage && (
        <div className="tp-card__manage">
          <button type="button" className="tp-card__act" title="编辑模板" aria-label={"编辑" + name} onClick={onEdit}>
            <EditIcon size={14} />
          </button>
          <button
            type="button"
            className="tp-card__act tp-card__act--danger"
            title="删除模板"
            aria-label={"删除" + name}
            onClick={onDelete}
          >
            <TrashIcon size={14} />
          </button>
        </div>
      )}
      <div className={`tp-card__tile tp-card__tile--${type}`}>
        {type === "default" ? <DocumentIcon size={20} /> : tileLetter(name)}
      </div>
      <div className="tp-card__name" title={name}>
        {name}
      </div>
    </div>
  );
}
