// The library module is fetched once and shared; a failed fetch is retried by the next diagram.
beforeEach(() => {
  vi.resetModules();
});

afterEach(() => {
  vi.doUnmock("mermaid");
});

it("fetches the library once and shares it", async () => {
  const factory = vi.fn(() => ({ default: { marker: "lib" } }));
  vi.doMock("mermaid", factory);
  const { loadMermaid } = await import("./loadMermaid");
  const [a, b] = await Promise.all([loadMermaid(), loadMermaid()]);
  expect(a).toBe(b);
  expect(await loadMermaid()).toBe(a);
  expect(factory).toHaveBeenCalledTimes(1);
});

it("tries again after a failed fetch", async () => {
  let available = false;
  vi.doMock("mermaid", () => {
    if (!available) throw new Error("offline");
    return { default: { marker: "lib" } };
  });
  const { loadMermaid } = await import("./loadMermaid");
  await expect(loadMermaid()).rejects.toThrow();
  available = true;
  vi.resetModules();
  await expect(loadMermaid()).resolves.toEqual({ marker: "lib" });
});
