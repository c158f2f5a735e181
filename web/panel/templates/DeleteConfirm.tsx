type Props = {
  title: string;
  deleting: boolean;
  onCancel: () => void;
  onConfirm: () => void;
};

/** The layer over the picker that asks before a user template is deleted. */
export function DeleteConfirm({ title, deleting, onCancel, onConfirm }: Props) {
  return (
    <div className="tp-confirm">
      <div className="tp-confirm__card" role="alertdialog" aria-label="删除模板">
        <div className="tp-confirm__title">删除模板</div>
        <div className="tp-confirm__text">{"确定删除「" + title + "」吗？删除后不可恢复。"}</div>
        <div className="tp-confirm__actions">
          <button type="button" disabled={deleting} onClick={onCancel}>
            取消
          </button>
          <button type="button" className="tp-confirm__danger" disabled={deleting} onClick={onConfirm}>
            {deleting ? "删除中…" : "确认删除"}
          </button>
        </div>
      </div>
    </div>
  );
}
