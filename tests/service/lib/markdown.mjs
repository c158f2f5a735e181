// A small Markdown block reader: enough structure to lay out generated documents.
// Blocks: heading {level, text}, paragraph {text}, list {ordered, items}, code {lang, text},
// quote {text}, table {header, rows}, rule.

const fence = /^\s*(```|~~~)\s*([\w+-]*)\s*$/;
const headingRe = /^(#{1,6})\s+(.*?)\s*#*\s*$/;
const listRe = /^\s*([-*+]|\d+[.)])\s+(.*)$/;
const ruleRe = /^\s*([-*_])(\s*\1){2,}\s*$/;
const tableRowRe = /^\s*\|.*\|\s*$/;
const tableSepRe = /^\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$/;

function cells(line) {
  return line.trim().replace(/^\|/, '').replace(/\|$/, '').split('|').map((c) => c.trim());
}

export function parseBlocks(text) {
  const lines = String(text ?? '').replace(/\r\n?/g, '\n').split('\n');
  const blocks = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (!line.trim()) { i++; continue; }
    let m;
    if ((m = line.match(fence))) {
      const close = m[1];
      const body = [];
      i++;
      while (i < lines.length && lines[i].trim() !== close) body.push(lines[i++]);
      i++;
      blocks.push({ type: 'code', lang: m[2], text: body.join('\n') });
      continue;
    }
    if ((m = line.match(headingRe))) {
      blocks.push({ type: 'heading', level: m[1].length, text: m[2] });
      i++;
      continue;
    }
    if (ruleRe.test(line)) { blocks.push({ type: 'rule' }); i++; continue; }
    if (tableRowRe.test(line) && i + 1 < lines.length && tableSepRe.test(lines[i + 1])) {
      const header = cells(line);
      const rows = [];
      i += 2;
      while (i < lines.length && tableRowRe.test(lines[i])) rows.push(cells(lines[i++]));
      blocks.push({ type: 'table', header, rows });
      continue;
    }
    if (listRe.test(line)) {
      const ordered = /^\s*\d/.test(line);
      const items = [];
      while (i < lines.length && (m = lines[i].match(listRe))) { items.push(m[2]); i++; }
      blocks.push({ type: 'list', ordered, items });
      continue;
    }
    if (/^\s*>/.test(line)) {
      const body = [];
      while (i < lines.length && /^\s*>/.test(lines[i])) body.push(lines[i++].replace(/^\s*>\s?/, ''));
      blocks.push({ type: 'quote', text: body.join('\n') });
      continue;
    }
    const body = [];
    while (
      i < lines.length && lines[i].trim() && !fence.test(lines[i]) && !headingRe.test(lines[i]) &&
      !listRe.test(lines[i]) && !/^\s*>/.test(lines[i]) && !ruleRe.test(lines[i])
    ) body.push(lines[i++].trim());
    blocks.push({ type: 'paragraph', text: body.join('\n') });
  }
  return blocks;
}

// Inline marks reduced to runs of text: **bold**, *em*, `code`, [label](url), ![alt](src).
export function inlineRuns(text) {
  const runs = [];
  const re = /(\*\*|__)(.+?)\1|`([^`]+)`|!?\[([^\]]*)\]\([^)]*\)|(\*|_)([^*_]+?)\5/g;
  let last = 0;
  let m;
  while ((m = re.exec(text))) {
    if (m.index > last) runs.push({ text: text.slice(last, m.index) });
    if (m[2] !== undefined) runs.push({ text: m[2], bold: true });
    else if (m[3] !== undefined) runs.push({ text: m[3], code: true });
    else if (m[4] !== undefined) runs.push({ text: m[4] });
    else runs.push({ text: m[6], italics: true });
    last = re.lastIndex;
  }
  if (last < text.length) runs.push({ text: text.slice(last) });
  return runs;
}

export function plainText(text) {
  return inlineRuns(text).map((r) => r.text).join('');
}

// The document title: the first heading, else the first line of text.
export function titleOf(markdown) {
  const blocks = parseBlocks(markdown);
  const heading = blocks.find((b) => b.type === 'heading');
  const first = heading ?? blocks.find((b) => b.type === 'paragraph' || b.type === 'quote');
  const text = first ? plainText(first.text.split('\n')[0]).trim() : '';
  return text;
}
