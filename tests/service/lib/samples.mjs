// Share platforms and the conversations behind the sample share links.

export const sharePlatforms = [
  { host: 'chat.deepseek.com', platform: 'deepseek', name: 'DeepSeek' },
  { host: 'www.doubao.com', platform: 'doubao', name: '豆包' },
  { host: 'doubao.com', platform: 'doubao', name: '豆包' },
  { host: 'www.kimi.com', platform: 'kimi', name: 'Kimi' },
  { host: 'kimi.moonshot.cn', platform: 'kimi', name: 'Kimi' },
  { host: 'yuanbao.tencent.com', platform: 'yuanbao', name: '腾讯元宝' },
  { host: 'hunyuan.tencent.com', platform: 'yuanbao', name: '腾讯元宝' },
  { host: 'www.qianwen.com', platform: 'qwen', name: '千问' },
  { host: 'chatglm.cn', platform: 'chatglm', name: '智谱清言' },
  { host: 'yiyan.baidu.com', platform: 'wenxin', name: '文心一言' },
  { host: 'wenxin.baidu.com', platform: 'wenxin', name: '文心一言' },
  { host: 'chat.baidu.com', platform: 'wenxin', name: '文心一言' },
  { host: 'ima.qq.com', platform: 'ima', name: '腾讯ima' },
  { host: 'www.quark.cn', platform: 'quark', name: '夸克' },
];

const standard = [
  { type: 'user', content: '帮我写一份项目周报的提纲，要有表格。' },
  { type: 'cot', content: '用户需要周报提纲。先列出结构：本周进展、问题、下周计划，再给一个进度表。' },
  {
    type: 'assistant',
    content:
      '## 项目周报提纲\n\n1. 本周进展\n2. 遇到的问题\n3. 下周计划\n\n| 模块 | 负责人 | 进度 |\n|---|---|---|\n| 登录 | 张三 | 100% |\n| 导出 | 李四 | 60% |',
  },
  { type: 'user', content: '再补一段总结，带一个代码示例。' },
  { type: 'assistant', content: '**总结**：本周整体进度正常。\n\n```js\nconsole.log("weekly report");\n```' },
];

const dialog = [
  { type: 'user', content: 'What is a share link?' },
  { type: 'assistant', content: 'A share link is a public address of one conversation.' },
];

// Markdown as the service composes it: every turn with a plain heading, thoughts left out.
export function composeMarkdown(segments) {
  return (segments ?? [])
    .filter((s) => s && s.type !== 'cot')
    .map((s) => (s.type === 'user' ? `**问：** ${s.content ?? ''}` : String(s.content ?? '')))
    .join('\n\n');
}

// Answers by share path, for every listed host ("/share/abc123" works on each of them);
// a few special links on the first host cover the odd answers a client must cope with.
const byPath = {
  '/share/abc123': { segments: standard },
  '/share/dialog': { segments: dialog },
  '/share/cot-only': {
    segments: [
      { type: 'cot', content: '只有思考和回答，没有提问。' },
      { type: 'assistant', content: '这是一段没有提问的回答。' },
    ],
  },
  '/share/no-segments': { markdown: '# 只有 Markdown\n\n这个分享没有分段。', segments: undefined },
  '/share/null-segments': { markdown: '# 分段为空\n\n分段字段为 null。', segments: null },
  '/share/odd-types': {
    segments: [
      { type: 'user', content: '问题' },
      { type: 'answer', content: '类型不是 assistant 的回答' },
      { content: '没有类型的回答' },
      { type: 'assistant', content: null },
    ],
  },
  '/share/empty': { markdown: '', segments: [], success: true, message: '对话内容为空' },
};

export const sampleShareLinks = {
  standard: 'https://chat.deepseek.com/share/abc123',
  dialog: 'https://www.kimi.com/share/dialog',
  cotOnly: 'https://chat.deepseek.com/share/cot-only',
  noSegments: 'https://chat.deepseek.com/share/no-segments',
  nullSegments: 'https://chat.deepseek.com/share/null-segments',
  oddTypes: 'https://chat.deepseek.com/share/odd-types',
  empty: 'https://chat.deepseek.com/share/empty',
};

export const refusals = {
  noUrl: '请提供分享链接',
  unsupported: '暂不支持该链接，请复制 AI 对话的分享链接',
  missing: '分享内容不存在或已被删除',
};

// → {ok: true, data} or {ok: false, message}
export function extractConversation(url, platforms) {
  if (typeof url !== 'string' || !url.trim()) return { ok: false, message: refusals.noUrl };
  let parsed;
  try {
    parsed = new URL(url.trim());
  } catch {
    return { ok: false, message: refusals.unsupported };
  }
  const platform = parsed.protocol === 'https:' && platforms.find((p) => p.host === parsed.hostname);
  if (!platform) return { ok: false, message: refusals.unsupported };
  const sample = byPath[parsed.pathname.replace(/\/+$/, '')];
  if (!sample) return { ok: false, message: refusals.missing };
  const data = {
    markdown: sample.markdown ?? composeMarkdown(sample.segments),
    platform: platform.platform,
    title: `${platform.name} 对话分享`,
  };
  if (sample.segments !== undefined) data.segments = sample.segments;
  return { ok: true, data, message: sample.message };
}
