import { invoke } from "../../platform";
import {
  DownloadIcon,
  ExcelFileIcon,
  ImageFileIcon,
  MarkdownFileIcon,
  PdfFileIcon,
  WordFileIcon,
  type IconProps,
} from "../../shell/icons";
import type { ConvertRecord, ExportFormat } from "../serviceApi";
import { recordKind } from "./recordKind";
import type { DownloadNotice } from "./useRecordDownload";

const kindIcons: Record<ExportFormat, (props: IconProps) => JSX.Element> = {
  word: WordFileIcon,
  pdf: PdfFileIcon,
  excel: ExcelFileIcon,
  image: ImageFileIcon,
  md: MarkdownFileIcon,
};

function Notice({ notice }: { notice: DownloadNotice }) {
  if (notice.kind === "downloading") return <div className="account-notice">正在下载…</div>;
  if (notice.kind === "failed") return <div className="account-notice account-notice--failed">下载失败，请稍后重试</div>;
  const { fileName, path } = notice.file;
  return (
    <div className="account-notice">
      <span className="account-notice__text">下载成功：{fileName}</span>
      <button type="button" className="account-notice__open" onClick={() => void invoke("open_path", { path }).catch(() => undefined)}>
        打开文件
      </button>
    </div>
  );
}

function RecordRow({ record, onDownload }: { record: ConvertRecord; onDownload: (url: string, kind: ExportFormat) => void }) {
  const kind = recordKind(record);
  const Icon = kindIcons[kind];
  const file = record.remote_file_name;
  return (
    <li className="account-record">
      <Icon size={20} />
      <div className="account-record__body">
        <div className="account-record__title">{record.display_name || "导出文件"}</div>
        <div className="account-record__meta">
          {record.channel && <span className="account-record__channel">{record.channel}</span>}
          {record.convert_time && <span>{record.convert_time}</span>}
        </div>
      </div>
      {file && (
        <button type="button" className="account-record__download" onClick={() => onDownload(file, kind)}>
          <DownloadIcon size={15} />
          下载
        </button>
      )}
    </li>
  );
}

type Props = {
  records: ConvertRecord[] | null;
  loading: boolean;
  notice: DownloadNotice | null;
  onDownload: (url: string, kind: ExportFormat) => void;
};

/** The "导出记录" tab: the first 20 records in the service's order, each downloadable again. */
export function AccountRecords({ records, loading, notice, onDownload }: Props) {
  if (loading) return <p className="account-empty">加载中…</p>;
  if (!records || records.length === 0) return <p className="account-empty">暂无导出记录</p>;
  return (
    <>
      {notice && <Notice notice={notice} />}
      <ul className="account-records">
        {records.map((record) => (
          <RecordRow key={record.id} record={record} onDownload={onDownload} />
        ))}
      </ul>
    </>
  );
}
