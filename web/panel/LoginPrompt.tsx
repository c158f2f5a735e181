type Props = { onLogin: () => void };

/** Shown in the actions column while nobody is signed in. */
export function LoginPrompt({ onLogin }: Props) {
  return (
    <div className="cv-login">
      <p className="cv-login__tip">登录后即可开始转换</p>
      <button type="button" className="cv-login__btn" onClick={onLogin}>
        登录账号
      </button>
    </div>
  );
}
