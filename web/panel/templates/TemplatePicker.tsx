import { useState } from "react";
import { CloseIcon, PlusIcon } from "../../shell/icons";
import { DeleteConfirm } from "./DeleteConfirm";
import { pickerSections, type PickerCard } from "./pickerSections";
import { TemplateCard } from "./TemplateCard";
import type { OfficialTemplate, TemplateId, TemplateSelection, UserTemplate } from "./templateTypes";
import "./templates.css";

type Props = {
  officialTemplates: OfficialTemplate[];
  userTemplates: UserTemplate[];
  selection: TemplateSelection;
  onSelect: (selection: TemplateSelection) => void;
  onNew: () => void;
  onEdit: (id: TemplateId) => void;
  onDelete: (id: TemplateId) => Promise<boolean>;
  onClose: () => void;
};

type Pending = { id: TemplateId; title: string };

const cardKey = ({ selection }: PickerCard) =>
  selection.type === "default" ? "default" : `${selection.type}:${typeof selection.id}:${selection.id}`;

/**
 * The modal in which the user picks a template, and manages their own. It has no key handling and
 * its backdrop ignores clicks: only the close button and a pick close it.
 */
export function TemplatePicker(props: Props) {
  const { userTemplates, onSelect } = props;
  // Off whenever the picker opens: the panel mounts it afresh each time.
  const [manage, setManage] = useState(false);
  const [pending, setPending] = useState<Pending | null>(null);
  const [deleting, setDeleting] = useState(false);

  const confirmDelete = async () => {
    if (!pending) return;
    setDeleting(true);
    try {
      await props.onDelete(pending.id).catch(() => false);
    } finally {
      setDeleting(false);
      setPending(null);
    }
  };

  const sections = pickerSections(props.officialTemplates, userTemplates, props.selection);
  return (
    <div className="tp">
      <div className="tp__card" role="dialog" aria-modal="true" aria-label="选择模板">
        <div className="tp__header">
          <span className="tp__title">选择模板</span>
          <button type="button" className="tp__close" aria-label="关闭" onClick={props.onClose}>
            <CloseIcon size={15} />
          </button>
        </div>
        <div className="tp__body">
          {sections.map((section) => (
            <div key={section.type} className={`tp__group tp__group--${section.type}`}>
              {section.heading !== null && (
                <div className="tp__section">
                  <span className={`tp__dot tp__dot--${section.type}`} />
                  {section.heading}
                  {section.type === "user" && manage && <span className="tp__section-hint">管理模式：可编辑/删除</span>}
                </div>
              )}
              <div className="tp__grid">
                {section.cards.map((card) => {
                  const { selection } = card;
                  const userId = selection.type === "user" ? selection.id : null;
                  return (
                    <TemplateCard
                      key={cardKey(card)}
                      type={selection.type}
                      name={card.name}
                      selected={card.selected}
                      manage={userId !== null && manage}
                      onClick={() => onSelect(selection)}
                      onEdit={userId === null ? undefined : () => props.onEdit(userId)}
                      onDelete={userId === null ? undefined : () => setPending({ id: userId, title: card.name })}
                    />
                  );
                })}
              </div>
            </div>
          ))}
        </div>
        <div className="tp__footer">
          <button type="button" className="tp__new" onClick={props.onNew}>
            <PlusIcon size={14} />
            新建模板
          </button>
          <button
            type="button"
            className={"tp__manage" + (manage ? " tp__manage--active" : "")}
            disabled={userTemplates.length === 0}
            onClick={() => setManage((on) => !on)}
          >
            {manage ? "完成管理" : "管理模板"}
          </button>
        </div>
        {pending && (
          <DeleteConfirm
            title={pending.title}
            deleting={deleting}
            onCancel={() => setPending(null)}
            onConfirm={() => void confirmDelete()}
          />
        )}
      </div>
    </div>
  );
}
