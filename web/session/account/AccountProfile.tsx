import type { UserInfo } from "../serviceApi";

const firstCharacter = (text: string | undefined) => (text ? Array.from(text)[0] : undefined);

function Avatar({ user }: { user: UserInfo }) {
  return (
    <div className="account-avatar">
      {user.avatar ? (
        <img src={user.avatar} alt={`${user.username || "用户"}头像`} />
      ) : (
        (firstCharacter(user.username) ?? firstCharacter(user.phone) ?? "用")
      )}
    </div>
  );
}

type Props = { user: UserInfo | null; loading: boolean; onSignOut: () => void };

function Profile({ user }: { user: UserInfo }) {
  const stats = user.account_view_data;
  return (
    <>
      <div className="account-head">
        <Avatar user={user} />
        <div>
          <div className="account-name">{user.username || user.phone || "—"}</div>
          <div className="account-id">ID: {user.id ?? "—"}</div>
        </div>
      </div>
      <div className="account-grid">
        {stats && (
          <section className="account-card account-card--stats">
            <div className="account-card__label">我的成就</div>
            <div className="account-stat">
              累计转换 <strong className="account-stat__value">{stats.convertedCount}</strong> 篇文档
            </div>
            <div className="account-stat">
              预计节约 <strong className="account-stat__value account-stat__value--orange">{stats.savedHours}</strong> 小时
            </div>
          </section>
        )}
        <section className="account-card account-card--joined">
          <div className="account-card__label">注册时间</div>
          <div className="account-joined">{user.created_date || "—"}</div>
          <div className="account-card__hint">加入Velmo的时间</div>
        </section>
      </div>
    </>
  );
}

/**
 * The "账号信息" tab: who is signed in, what they achieved, when they joined. Signing out is local,
 * so it is offered also while the profile loads or when it cannot be had.
 */
export function AccountProfile({ user, loading, onSignOut }: Props) {
  return (
    <>
      {loading ? (
        <p className="account-empty">加载中…</p>
      ) : user ? (
        <Profile user={user} />
      ) : (
        <p className="account-empty">暂无账户信息</p>
      )}
      <button type="button" className="account-signout" onClick={onSignOut}>
        退出登录
      </button>
    </>
  );
}
