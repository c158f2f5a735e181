import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { serviceOrigin } from "../../platform";
import { fetchLoginToken, useAuth } from "../../session";
import { OverlayProvider, useOverlay } from "../../shell";
import { TemplateEditorOverlay } from "./TemplateEditorOverlay";
import { templatesUpdatedEvent } from "./templatesUpdated";

vi.mock("../../session", () => ({ fetchLoginToken: vi.fn(), useAuth: vi.fn() }));

const clearAuth = vi.fn(async () => undefined);
type Auth = { token: string; isLoggedIn: boolean; isChecking: boolean };
let auth: Auth;
vi.mocked(useAuth).mockImplementation(() => ({ ...auth, clearAuth }) as never);

function LoginStub() {
  return <div>login overlay</div>;
}

/** Opens the editor with `data` once, and shows which overlay is up. */
function Opener({ data }: { data: unknown }) {
  const { open, overlay } = useOverlay();
  useEffect(() => open("templateEditor", data), [open, data]);
  return <div data-testid="overlay">{overlay}</div>;
}

function renderEditor(data: unknown) {
  return render(
    <OverlayProvider overlays={{ templateEditor: TemplateEditorOverlay, login: LoginStub }}>
      <Opener data={data} />
    </OverlayProvider>,
  );
}

const frame = () => document.querySelector("iframe.template-editor__frame") as HTMLIFrameElement | null;
const overlayName = () => screen.getByTestId("overlay").textContent;
const post = (origin: string, data: unknown) => act(() => void window.dispatchEvent(new MessageEvent("message", { origin, data })));

beforeEach(() => {
  auth = { token: "tok", isLoggedIn: true, isChecking: false };
  vi.mocked(fetchLoginToken).mockReset();
  vi.mocked(fetchLoginToken).mockResolvedValue("lt-1");
});

describe("TemplateEditorOverlay", () => {
  it.each([
    ["a new template", { id: null }, "新建模板", "新建模板加载中...", {}],
    ["no data at all", undefined, "新建模板", "新建模板加载中...", {}],
    ["template 12", { id: 12 }, "编辑模板", "模板加载中...", { id: "12" }],
  ])("%s: the editor page with a fresh login token, hidden behind the loading line until it loads", async (_case, data, title, loading, extra) => {
    renderEditor(data);
    await waitFor(() => expect(frame()).not.toBeNull());
    expect(fetchLoginToken).toHaveBeenCalledWith("tok", clearAuth);
    const address = new URL(frame()!.src);
    expect(address.origin + address.pathname).toBe(serviceOrigin + "/user/profile/set-word-template-simple");
    expect([...address.searchParams]).toEqual(Object.entries({ login_token: "lt-1", source: "desktop", ...extra }));
    expect(frame()).toHaveAttribute("title", title);
    expect(document.querySelector(".template-editor__title")).toHaveTextContent(title);
    expect(frame()!.style.opacity).toBe("0");
    expect(screen.getByText(loading)).toBeInTheDocument();
    fireEvent.load(frame()!);
    expect(frame()!.style.opacity).toBe("1");
    expect(document.querySelector(".template-editor__loading")).toBeNull();
    expect(document.querySelector(".overlay-card--template-editor .overlay-close")).toBeNull();
  });

  it("waits for the login check, then asks for the token", async () => {
    auth = { token: "", isLoggedIn: false, isChecking: true };
    const view = renderEditor({ id: null });
    expect(screen.getByText("正在检查登录状态...")).toBeInTheDocument();
    expect(fetchLoginToken).not.toHaveBeenCalled();
    auth = { token: "tok", isLoggedIn: true, isChecking: false };
    view.rerender(
      <OverlayProvider overlays={{ templateEditor: TemplateEditorOverlay, login: LoginStub }}>
        <Opener data={{ id: null }} />
      </OverlayProvider>,
    );
    await waitFor(() => expect(frame()).not.toBeNull());
  });

  it("signed out, the login overlay takes its place", async () => {
    auth = { token: "", isLoggedIn: false, isChecking: false };
    renderEditor({ id: null });
    await waitFor(() => expect(overlayName()).toBe("login"));
    expect(screen.getByText("login overlay")).toBeInTheDocument();
    expect(fetchLoginToken).not.toHaveBeenCalled();
  });

  it("without a login token, the expired-login line and no page", async () => {
    vi.mocked(fetchLoginToken).mockResolvedValue(null);
    renderEditor({ id: 12 });
    await waitFor(() => expect(screen.getByText("登录状态已失效，请重新登录后再试。")).toBeInTheDocument());
    expect(frame()).toBeNull();
  });

  it.each(["template_saved", "template_saved_and_use"])(
    "%s from the service's origin announces the update and closes; from elsewhere, or another type, nothing",
    async (type) => {
      const updates = vi.fn();
      window.addEventListener(templatesUpdatedEvent, updates);
      renderEditor({ id: null });
      await waitFor(() => expect(frame()).not.toBeNull());
      post("https://127.0.0.2:47443", { type });
      post("null", { type });
      post(serviceOrigin, { type: "login_close" });
      expect(overlayName()).toBe("templateEditor");
      expect(updates).not.toHaveBeenCalled();
      post(serviceOrigin, { type, template: { id: 20 } });
      expect(overlayName()).toBe("none");
      expect(updates).toHaveBeenCalledOnce();
      window.removeEventListener(templatesUpdatedEvent, updates);
    },
  );

  it("its own close button closes it", async () => {
    renderEditor({ id: 12 });
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(overlayName()).toBe("none");
  });
});
