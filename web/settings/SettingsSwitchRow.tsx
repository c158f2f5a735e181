type Props = {
  title: string;
  description: string;
  checked: boolean;
  disabled: boolean;
  onChange: (checked: boolean) => void;
};

/** A settings row that is one label: a press anywhere on it toggles the switch. */
export function SettingsSwitchRow({ title, description, checked, disabled, onChange }: Props) {
  return (
    <label className="settings-row">
      <span className="settings-row__text">
        <span className="settings-row__title">{title}</span>
        <span className="settings-row__desc">{description}</span>
      </span>
      <input
        type="checkbox"
        className="settings-row__input"
        aria-label={title}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="settings-row__switch" aria-hidden="true" />
    </label>
  );
}
