import { act, render, screen } from "@testing-library/react";
import { useEffect } from "react";
import { fake, serviceOrigin } from "./testing/fakePlatform";
vi.mock("../platform", async () => (await import("./testing/fakePlatform")).platformModule);
import { OverlayProvider } from "../shell/OverlayProvider";
import { useOverlay } from "../shell/useOverlay";
import { LoginOverlay } from "./LoginOverlay";
import { getAuthSnapshot } from "./useAuth";

function OpenLogin() {
  const { open, overlay } = useOverlay();
  useEffect(() => open("login"), [open]);
  return <output data-testid="overlay">{overlay}</output>;
}

async function showLogin() {
  render(
    <OverlayProvider overlays={{ login: LoginOverlay }}>
      <OpenLogin />
    </OverlayProvider>,
  );
  return (await screen.findByTitle("Velmo登录")) as HTMLIFrameElement;
}

const post = (data: unknown, origin = serviceOrigin) =>
  act(async () => {
    window.dispatchEvent(new MessageEvent("message", { data, origin }));
    await new Promise((r) => setTimeout(r, 10));
  });
const overlay = () => screen.getByTestId("overlay").textContent;

beforeEach(() => {
  fake.reset();
  fake.route("/v11/get-user-info", { status: 200, body: { success: true, data: { id: 1 } } });
  fake.route("/v11/log", { status: 200 });
  fake.file("auth.json").set("device_id", "desktop_dev");
});

it("shows the loading line, then the login page in a frame 420 pixels high, on a card without close button", async () => {
  render(
    <OverlayProvider overlays={{ login: LoginOverlay }}>
      <OpenLogin />
    </OverlayProvider>,
  );
  expect(screen.getByText("登录页加载中...")).toHaveClass("overlay-loading");
  const frame = (await screen.findByTitle("Velmo登录")) as HTMLIFrameElement;
  expect(frame.src).toBe(`${serviceOrigin}/user/index/login-panel-simple?embed=1&source=desktop&device_id=desktop_dev`);
  expect(frame).toHaveAttribute("scrolling", "no");
  expect(frame.style.height).toBe("420px");
  expect(document.querySelector(".overlay-card")).toHaveClass("overlay-card--login");
  expect(screen.queryByLabelText("关闭")).toBeNull();
});

it("follows the page's height within 420 to 560, from the service's origin only", async () => {
  const frame = await showLogin();
  await post({ type: "login_content_height", height: 480 });
  expect(frame.style.height).toBe("480px");
  await post({ type: "login_content_height", height: 900 });
  expect(frame.style.height).toBe("560px");
  await post({ type: "login_content_height", height: "x" });
  expect(frame.style.height).toBe("560px");
  await post({ type: "login_content_height", height: 300 }, "https://evil.test");
  expect(frame.style.height).toBe("560px");
});

it("signs in with the page's tokens and closes", async () => {
  await showLogin();
  await post({ type: "login_success", data: { access_token: "a", refresh_token: "r" } }, "https://evil.test");
  expect(overlay()).toBe("login");
  expect(fake.keyring.size).toBe(0);
  await post({ type: "login_success", data: { access_token: "a", refresh_token: "r" } });
  expect(Object.fromEntries(fake.keyring)).toEqual({ access_token: "a", refresh_token: "r" });
  expect(getAuthSnapshot()).toMatchObject({ token: "a", isLoggedIn: true });
  expect(overlay()).toBe("none");
});

it.each([
  ["a success without token", { type: "login_success" }],
  ["an unknown message", { type: "login_opened" }],
])("stays open on %s", async (_, message) => {
  await showLogin();
  await post(message);
  expect(overlay()).toBe("login");
});

it("stays open, signed out, and says so when the tokens cannot be stored", async () => {
  await showLogin();
  expect(screen.queryByRole("alert")).toBeNull();
  fake.keyringFails.write = true;
  await post({ type: "login_success", data: { access_token: "b", refresh_token: "r" } });
  expect(overlay()).toBe("login");
  expect(getAuthSnapshot().token).not.toBe("b");
  expect(screen.getByRole("alert")).toHaveTextContent("系统凭据存储不可用，无法保存登录状态");
  // A later sign-in that can store its tokens goes through.
  fake.keyringFails.write = false;
  await post({ type: "login_success", data: { access_token: "b", refresh_token: "r" } });
  expect(overlay()).toBe("none");
});

it("closes when the page asks, and stops listening", async () => {
  await showLogin();
  await post({ type: "login-modal-closed" });
  expect(overlay()).toBe("none");
  await post({ type: "login_success", data: { access_token: "c", refresh_token: "r" } });
  expect(fake.keyring.size).toBe(0);
});
