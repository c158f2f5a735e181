import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useEffect } from "react";
import { fake, type Answer } from "../testing/fakePlatform";
vi.mock("../../platform", async () => (await import("../testing/fakePlatform")).platformModule);
const downloads = vi.hoisted(() => ({ downloadAndSave: vi.fn() }));
vi.mock("../../settings/downloadAndSave", () => downloads);
import { OverlayProvider } from "../../shell/OverlayProvider";
import { useOverlay } from "../../shell/useOverlay";
import { setAuthSnapshot } from "../useAuth";
import { AccountOverlay } from "./AccountOverlay";

const user = {
  id: 10001,
  username: "Velmo测试",
  phone: "13800000000",
  avatar: "https://service.test/avatar.png",
  created_date: "2025-06-01",
  account_view_data: { convertedCount: 42, savedHours: 7 },
};
const records = [
  { id: 1, display_name: "周报", channel: "desktop", convert_time: "2026-01-02 10:00", convert_type: "word", remote_file_name: "https://f1.test/files/a/%E5%91%A8%E6%8A%A5.docx" },
  { id: 2, display_name: "", convert_type: "pdf", remote_file_name: "https://f2.test/files/b/r.pdf" },
  { id: 3, display_name: "没有文件", convert_type: "excel" },
];
const ok = (data: unknown): Answer => ({ status: 200, body: { success: true, code: 0, data } });

function OpenAccount() {
  const { open, overlay } = useOverlay();
  useEffect(() => open("account"), [open]);
  return <output data-testid="overlay">{overlay}</output>;
}

const overlay = () => screen.getByTestId("overlay").textContent;
const settle = () => act(() => new Promise((r) => setTimeout(r, 10)));

async function showAccount() {
  render(
    <OverlayProvider overlays={{ account: AccountOverlay }}>
      <OpenAccount />
    </OverlayProvider>,
  );
  await settle();
}

async function openRecords() {
  fireEvent.click(screen.getByRole("button", { name: "导出记录" }));
  await settle();
}

beforeEach(() => {
  fake.reset();
  fake.keyring.set("access_token", "tok");
  fake.keyring.set("refresh_token", "ref");
  fake.route("/v11/get-user-info", ok(user));
  fake.route("/v11/my-convert-record", ok({ list: records, total: 3 }));
  setAuthSnapshot({ token: "tok", isLoggedIn: true, isChecking: false });
  downloads.downloadAndSave.mockReset();
});

describe("the profile", () => {
  it("shows the user, the statistics and the registration, and signs out", async () => {
    await showAccount();
    expect(document.querySelector(".overlay-card")).toHaveClass("overlay-card--account");
    expect(screen.getByRole("button", { name: "关闭" })).toBeInTheDocument();
    expect(screen.getByText("Velmo测试")).toBeInTheDocument();
    expect(screen.getByText("ID: 10001")).toBeInTheDocument();
    expect(screen.getByAltText("Velmo测试头像")).toHaveAttribute("src", user.avatar);
    expect(screen.getByText("我的成就")).toBeInTheDocument();
    expect(screen.getByText("42").parentElement).toHaveTextContent("累计转换 42 篇文档");
    expect(screen.getByText("7").parentElement).toHaveTextContent("预计节约 7 小时");
    expect(screen.getByText("2025-06-01")).toBeInTheDocument();
    expect(fake.sent("/v11/get-user-info")[0].headers.authorization).toBe("Bearer tok");

    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    await settle();
    expect(fake.keyring.size).toBe(0);
    expect(overlay()).toBe("none");
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ["no name, no phone, no avatar", { id: 3 }, "用", "—"],
    ["a phone only", { id: 3, phone: "13900000000" }, "1", "13900000000"],
    ["a name without avatar", { id: 3, username: "小明" }, "小", "小明"],
  ])("with %s shows the letter and the name", async (_, info, letter, name) => {
    fake.route("/v11/get-user-info", ok(info));
    await showAccount();
    expect(document.querySelector(".account-avatar")).toHaveTextContent(letter);
    expect(document.querySelector(".account-name")).toHaveTextContent(name);
    expect(screen.queryByText("我的成就")).toBeNull();
    expect(screen.getByText("注册时间")).toBeInTheDocument();
  });

  it.each<[string, () => void]>([
    ["a refusal", () => fake.route("/v11/get-user-info", { status: 200, body: { success: false, message: "x" } })],
    ["a network failure", () => fake.networkDown.add("/v11/get-user-info")],
    ["an answer that is not JSON", () => fake.route("/v11/get-user-info", { status: 200, raw: "<html>" })],
  ])("after %s shows 暂无账户信息 and still signs out", async (_, arrange) => {
    arrange();
    await showAccount();
    expect(screen.getByText("暂无账户信息")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    await settle();
    expect(fake.keyring.size).toBe(0);
    expect(overlay()).toBe("none");
  });

  it("stays open when signing out fails", async () => {
    await showAccount();
    fake.keyringFails.delete = true;
    fireEvent.click(screen.getByRole("button", { name: "退出登录" }));
    await settle();
    expect(overlay()).toBe("account");
  });
});

describe("the records", () => {
  it("lists the records with their kind, and asks once per opening", async () => {
    await showAccount();
    await openRecords();
    const rows = screen.getAllByRole("listitem");
    expect(rows.map((row) => row.querySelector(".account-record__title")?.textContent)).toEqual(["周报", "导出文件", "没有文件"]);
    expect(within(rows[0]).getByText("desktop")).toHaveClass("account-record__channel");
    expect(within(rows[0]).getByText("2026-01-02 10:00")).toBeInTheDocument();
    expect(rows.map((row) => !!within(row).queryByRole("button", { name: "下载" }))).toEqual([true, true, false]);
    expect(fake.sent("/v11/my-convert-record")[0].url).toBe("https://service.test/v11/my-convert-record?page=1&page_size=20");

    fireEvent.click(screen.getByRole("button", { name: "账号信息" }));
    await openRecords();
    expect(fake.sent("/v11/my-convert-record")).toHaveLength(1);
  });

  it.each<[string, () => void, number]>([
    ["a refusal is not asked again", () => fake.route("/v11/my-convert-record", { status: 200, body: { success: false } }), 1],
    ["a failed request is asked again", () => fake.networkDown.add("/v11/my-convert-record"), 2],
  ])("暂无导出记录: %s", async (_, arrange, requests) => {
    arrange();
    await showAccount();
    await openRecords();
    expect(screen.getByText("暂无导出记录")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "账号信息" }));
    await openRecords();
    expect(fake.sent("/v11/my-convert-record")).toHaveLength(requests);
  });

  it("downloads a record's file with its kind, tells the saved name, opens it, and drops the notice after 10 s", async () => {
    let finish!: (file: { fileName: string; path: string }) => void;
    downloads.downloadAndSave.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const opened: unknown[] = [];
    fake.commands.set("open_path", (args) => opened.push(args));
    await showAccount();
    await openRecords();
    vi.useFakeTimers();
    try {
      fireEvent.click(within(screen.getAllByRole("listitem")[1]).getByRole("button", { name: "下载" }));
      expect(downloads.downloadAndSave).toHaveBeenCalledWith("https://f2.test/files/b/r.pdf", "pdf");
      expect(screen.getByText("正在下载…")).toBeInTheDocument();
      await act(async () => finish({ fileName: "r (1).pdf", path: "/home/u/Downloads/r (1).pdf" }));
      expect(screen.getByText("下载成功：r (1).pdf")).toBeInTheDocument();
      fireEvent.click(screen.getByRole("button", { name: "打开文件" }));
      expect(opened).toEqual([{ path: "/home/u/Downloads/r (1).pdf" }]);

      // A second download cancels the first notice's timer.
      await act(() => vi.advanceTimersByTimeAsync(6000));
      fireEvent.click(within(screen.getAllByRole("listitem")[0]).getByRole("button", { name: "下载" }));
      expect(downloads.downloadAndSave).toHaveBeenLastCalledWith(records[0].remote_file_name, "word");
      await act(async () => finish({ fileName: "周报.docx", path: "/home/u/Downloads/周报.docx" }));
      await act(() => vi.advanceTimersByTimeAsync(9000));
      expect(screen.getByText("下载成功：周报.docx")).toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(screen.queryByText(/下载成功/)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("overlapping downloads: each notice gets the whole 10 s, whichever download ends first", async () => {
    const finishes: ((file: { fileName: string; path: string }) => void)[] = [];
    downloads.downloadAndSave.mockImplementation(() => new Promise((resolve) => finishes.push(resolve)));
    await showAccount();
    await openRecords();
    vi.useFakeTimers();
    try {
      const [first, second] = screen.getAllByRole("listitem");
      fireEvent.click(within(first).getByRole("button", { name: "下载" }));
      fireEvent.click(within(second).getByRole("button", { name: "下载" }));
      await act(async () => finishes[0]({ fileName: "周报.docx", path: "/d/周报.docx" }));
      await act(() => vi.advanceTimersByTimeAsync(6000));
      await act(async () => finishes[1]({ fileName: "r.pdf", path: "/d/r.pdf" }));
      await act(() => vi.advanceTimersByTimeAsync(9999));
      expect(screen.getByText("下载成功：r.pdf")).toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(screen.queryByText(/下载成功/)).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows a failed download until the next one", async () => {
    downloads.downloadAndSave.mockRejectedValue(new Error("下载失败"));
    await showAccount();
    await openRecords();
    fireEvent.click(within(screen.getAllByRole("listitem")[0]).getByRole("button", { name: "下载" }));
    await settle();
    expect(screen.getByText("下载失败，请稍后重试")).toHaveClass("account-notice--failed");
  });
});
