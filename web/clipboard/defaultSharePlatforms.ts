import type { SharePlatform } from "./sharePlatformTypes";

/**
 * The AI chat services known before the service has published its list. The hosts and their order
 * are the native watcher's built-in host list (src/clipboard/states.cpp); keep the two in step.
 */
export const defaultSharePlatforms: readonly SharePlatform[] = Object.freeze([
  { host: "chat.deepseek.com", platform: "deepseek", name: "DeepSeek" },
  { host: "www.doubao.com", platform: "doubao", name: "豆包" },
  { host: "doubao.com", platform: "doubao", name: "豆包" },
  { host: "www.kimi.com", platform: "kimi", name: "Kimi" },
  { host: "kimi.moonshot.cn", platform: "kimi", name: "Kimi" },
  { host: "yuanbao.tencent.com", platform: "yuanbao", name: "腾讯元宝" },
  { host: "yb.tencent.com", platform: "yuanbao", name: "腾讯元宝" },
  { host: "www.tongyi.com", platform: "qwen", name: "千问" },
  { host: "chatglm.cn", platform: "chatglm", name: "智谱清言" },
  { host: "yiyan.baidu.com", platform: "wenxin", name: "文心一言" },
  { host: "wenxin.baidu.com", platform: "wenxin", name: "文心一言" },
  { host: "ernie.baidu.com", platform: "wenxin", name: "文心一言" },
  { host: "ima.qq.com", platform: "ima", name: "腾讯ima" },
  { host: "www.quark.cn", platform: "quark", name: "夸克" },
]);
