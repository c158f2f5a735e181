import type { SavedFile } from "../platform";
import { CloseIcon } from "../shell/icons";

type Props = {
  file: SavedFile;
  onClose: () => void;
  onOpen: () => void;
  onReveal: () => void;
};

/** The file saved by the last conversion. */
export function ResultCard({ file, onClose, onOpen, onReveal }: Props) {
  return (
    <div className="cv-result">
      <button type="button" className="cv-result__close" aria-label="关闭结果" onClick={onClose}>
        <CloseIcon size={13} />
      </button>
      <div className="cv-result__label">已保存</div>
      <div className="cv-result__name" title={file.fileName}>
        {file.fileName}
      </div>
      <button type="button" className="cv-result__btn" onClick={onOpen}>
        打开文件
      </button>
      <button type="button" className="cv-result__btn" onClick={onReveal}>
        打开所在文件夹
      </button>
    </div>
  );
}
