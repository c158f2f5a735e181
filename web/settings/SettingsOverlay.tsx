import { invoke } from "../platform";
import { OverlayCard } from "../shell/OverlayCard";
import { useOverlay } from "../shell/useOverlay";
import { SettingsSwitchRow } from "./SettingsSwitchRow";
import { useAppVersion } from "./useAppVersion";
import { useSettings } from "./useSettings";
import "./SettingsOverlay.css";

export const settingsUnsavedMessage = "设置文件无法读写，更改不会被保存";

/** The settings overlay: each opening loads the settings afresh and pushes the switches again. */
export function SettingsOverlay() {
  const { close } = useOverlay();
  const { settings, loading, storeFailed, setClipboardListening, setFloatNotify, setAutostart, setDownloadDir } = useSettings();
  const version = useAppVersion();

  const chooseDownloadDir = async () => {
    try {
      const dir = await invoke("select_download_dir", { currentDir: settings.downloadDir });
      if (dir) setDownloadDir(dir);
    } catch {
      // the folder stays as it is
    }
  };

  return (
    <OverlayCard onClose={close} className="settings-modal">
      <div className="settings">
        <div className="settings__header">
          <h2 className="settings__title">设置</h2>
          <p className="settings__desc">按自己的工作节奏调整桌面端行为</p>
        </div>
        {storeFailed && (
          <p className="settings__warning" role="alert">
            {settingsUnsavedMessage}
          </p>
        )}
        <div className="settings__body">
          <SettingsSwitchRow
            title="剪贴板监听"
            description="关闭后不再自动检测复制的 AI 回答或分享链接"
            checked={settings.clipboardListening}
            disabled={loading}
            onChange={setClipboardListening}
          />
          <SettingsSwitchRow
            title="检测提醒"
            description="检测到可转换内容时，在屏幕右下角显示提醒"
            checked={settings.floatNotify}
            disabled={loading || !settings.clipboardListening}
            onChange={setFloatNotify}
          />
          <SettingsSwitchRow
            title="开机自启"
            description="登录系统后自动启动 Velmo桌面端"
            checked={settings.autostart}
            disabled={loading}
            onChange={setAutostart}
          />
          <div className="settings-row settings-row--directory">
            <div className="settings-row__text">
              <span className="settings-row__title">文件保存目录</span>
              <span className="settings-row__desc">{settings.downloadDir ?? "默认下载目录"}</span>
            </div>
            {settings.downloadDir !== null && (
              <button
                type="button"
                className="settings-row__link"
                disabled={loading}
                onClick={() => setDownloadDir(null)}
              >
                恢复默认
              </button>
            )}
            <button
              type="button"
              className="settings-row__button"
              disabled={loading}
              onClick={() => void chooseDownloadDir()}
            >
              选择目录
            </button>
          </div>
          <div className="settings-row settings-row--version">
            <div className="settings-row__text">
              <span className="settings-row__title">应用版本</span>
            </div>
            <span className="settings-row__value">{version ? `v${version}` : "—"}</span>
          </div>
        </div>
      </div>
    </OverlayCard>
  );
}
