import { activateOnKeys } from "../shell/buttonKeys";
import { ChevronDownIcon } from "../shell/icons";

type Props = {
  name: string;
  disabled: boolean;
  onOpen?: () => void;
};

/** The chosen Word template; a click opens the picker for a signed-in user. */
export function TemplateRow({ name, disabled, onOpen }: Props) {
  return (
    <div
      className={"cv-template" + (disabled ? " cv-template--disabled" : "")}
      role="button"
      tabIndex={disabled ? -1 : 0}
      aria-disabled={disabled || undefined}
      onClick={disabled ? undefined : onOpen}
      onKeyDown={activateOnKeys(disabled ? undefined : onOpen)}
    >
      <span className="cv-template__name">{name}</span>
      <ChevronDownIcon size={14} className="cv-template__arrow" />
    </div>
  );
}
