import { useState } from "react";
import { HistoryIcon, UserIcon } from "../../shell/icons";
import { OverlayCard } from "../../shell/OverlayCard";
import { useOverlay } from "../../shell/useOverlay";
import { useAuth } from "../useAuth";
import { AccountProfile } from "./AccountProfile";
import { AccountRecords } from "./AccountRecords";
import { useConvertRecords } from "./useConvertRecords";
import { useRecordDownload } from "./useRecordDownload";
import { useUserInfo } from "./useUserInfo";
import "./AccountOverlay.css";

type Tab = "account" | "records";

const tabs: { key: Tab; label: string; Icon: typeof UserIcon }[] = [
  { key: "account", label: "账号信息", Icon: UserIcon },
  { key: "records", label: "导出记录", Icon: HistoryIcon },
];

/** The signed-in user's profile and export records, and sign-out. */
export function AccountOverlay() {
  const { close } = useOverlay();
  const { token, clearAuth } = useAuth();
  const [tab, setTab] = useState<Tab>("account");
  const profile = useUserInfo(token, clearAuth);
  const records = useConvertRecords(token, clearAuth);
  const { notice, download } = useRecordDownload();

  const select = (key: Tab) => {
    setTab(key);
    if (key === "records") void records.loadRecords();
  };

  const signOut = () => {
    clearAuth().then(close, () => undefined); // stays open when the tokens cannot be deleted
  };

  return (
    <OverlayCard onClose={close} className="overlay-card--account">
      <div className="account">
        <nav className="account-tabs">
          {tabs.map(({ key, label, Icon }) => (
            <button
              key={key}
              type="button"
              className={key === tab ? "account-tab account-tab--active" : "account-tab"}
              aria-pressed={key === tab}
              onClick={() => select(key)}
            >
              <Icon size={15} />
              {label}
            </button>
          ))}
        </nav>
        <div className="account-view">
          {tab === "account" ? (
            <AccountProfile user={profile.userInfo} loading={profile.loading} onSignOut={signOut} />
          ) : (
            <AccountRecords records={records.records} loading={records.loading} notice={notice} onDownload={download} />
          )}
        </div>
      </div>
    </OverlayCard>
  );
}
