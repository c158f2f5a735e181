// Writers for the generated files: Word, PDF, Excel, PNG and Markdown, laid out from Markdown blocks.
import fs from 'node:fs';
import { inlineRuns, parseBlocks, plainText } from './markdown.mjs';

export const formats = {
  word: { ext: 'docx', type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', record: 'word' },
  pdf: { ext: 'pdf', type: 'application/pdf', record: 'pdf' },
  excel: { ext: 'xlsx', type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', record: 'excel' },
  image: { ext: 'png', type: 'image/png', record: 'image' },
  md: { ext: 'md', type: 'text/markdown; charset=utf-8', record: 'markdown' },
};

async function toDocx(markdown, { title, template }) {
  const d = await import('docx');
  const runs = (text, extra = {}) =>
    inlineRuns(text).flatMap((r) =>
      r.text.split('\n').map(
        (part, i) =>
          new d.TextRun({
            text: part, break: i > 0 ? 1 : undefined, bold: r.bold || extra.bold, italics: r.italics || extra.italics,
            font: r.code || extra.code ? 'Consolas' : undefined, color: extra.color,
          }),
      ),
    );
  const headingLevels = [d.HeadingLevel.HEADING_1, d.HeadingLevel.HEADING_2, d.HeadingLevel.HEADING_3,
    d.HeadingLevel.HEADING_4, d.HeadingLevel.HEADING_5, d.HeadingLevel.HEADING_6];
  const cell = (text, bold) => new d.TableCell({ children: [new d.Paragraph({ children: runs(text, { bold }) })] });
  const children = [];
  for (const block of parseBlocks(markdown)) {
    switch (block.type) {
      case 'heading':
        children.push(new d.Paragraph({ heading: headingLevels[block.level - 1], children: runs(block.text, { color: template?.color }) }));
        break;
      case 'list':
        block.items.forEach((item, n) =>
          children.push(block.ordered
            ? new d.Paragraph({ children: runs(`${n + 1}. ${item}`), indent: { left: 360 } })
            : new d.Paragraph({ children: runs(item), bullet: { level: 0 } })));
        break;
      case 'code':
        children.push(new d.Paragraph({ children: runs(block.text, { code: true }), shading: { type: d.ShadingType.CLEAR, fill: 'F1F5F9' } }));
        break;
      case 'quote':
        children.push(new d.Paragraph({ children: runs(block.text, { italics: true }), indent: { left: 480 } }));
        break;
      case 'table':
        children.push(new d.Table({
          width: { size: 100, type: d.WidthType.PERCENTAGE },
          rows: [block.header, ...block.rows].map((row, r) =>
            new d.TableRow({ children: block.header.map((_, c) => cell(row[c] ?? '', r === 0)) })),
        }));
        break;
      case 'rule':
        children.push(new d.Paragraph({ border: { bottom: { style: d.BorderStyle.SINGLE, size: 6, color: 'CBD5E1', space: 1 } } }));
        break;
      default:
        children.push(new d.Paragraph({ children: runs(block.text) }));
    }
  }
  if (!children.length) children.push(new d.Paragraph({}));
  const doc = new d.Document({
    creator: 'Velmo', title, description: template ? `template: ${template.name}` : undefined,
    styles: { default: { document: { run: { font: template?.font ?? 'Calibri', size: 22 } } } },
    sections: [{ children }],
  });
  return d.Packer.toBuffer(doc);
}

// Latin text is set in the built-in Helvetica; CJK text in a system font that has it, when there is
// one (pdfkit has no font fallback of its own). Characters neither can show become "?".
const cjkFontCandidates = [
  '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf',
  '/usr/share/fonts/truetype/arphic/uming.ttc',
];
const cjkFont = cjkFontCandidates.find((f) => f.endsWith('.ttf') && fs.existsSync(f));
const isWide = (ch) => ch.codePointAt(0) >= 0x2e80;
const latin = (t) => t.replace(/[^\x20-\x7e\n\u00a0-\u00ff\u2013\u2014\u2018\u2019\u201c\u201d\u2022\u2026]/g, '?');

function pdfText(doc, text, options = {}) {
  const pieces = [];
  for (const ch of text) {
    const wide = isWide(ch) && !!cjkFont;
    const last = pieces[pieces.length - 1];
    if (last && last.wide === wide) last.text += ch;
    else pieces.push({ wide, text: ch });
  }
  if (!pieces.length) pieces.push({ wide: false, text: ' ' });
  pieces.forEach((piece, i) => {
    doc.font(piece.wide ? 'cjk' : 'Helvetica');
    doc.text(piece.wide ? piece.text : latin(piece.text), { ...options, continued: i < pieces.length - 1 });
  });
}

async function toPdf(markdown, { title }) {
  const PDFDocument = (await import('pdfkit')).default;
  const doc = new PDFDocument({ size: 'A4', margin: 56, info: { Title: title, Creator: 'Velmo' } });
  const chunks = [];
  doc.on('data', (c) => chunks.push(c));
  const done = new Promise((resolve, reject) => { doc.on('end', resolve); doc.on('error', reject); });
  if (cjkFont) doc.registerFont('cjk', cjkFont);
  for (const block of parseBlocks(markdown)) {
    switch (block.type) {
      case 'heading':
        doc.fontSize(22 - block.level * 2).fillColor('#1e293b');
        pdfText(doc, plainText(block.text), { paragraphGap: 8 });
        break;
      case 'list':
        doc.fontSize(11).fillColor('#111827');
        block.items.forEach((item, n) => pdfText(doc, `${block.ordered ? `${n + 1}.` : '\u2022'} ${plainText(item)}`, { indent: 12, paragraphGap: 3 }));
        doc.moveDown(0.5);
        break;
      case 'code':
        doc.fontSize(9.5).fillColor('#334155');
        pdfText(doc, block.text, { indent: 12, paragraphGap: 8 });
        break;
      case 'table':
        doc.fontSize(10).fillColor('#111827');
        for (const row of [block.header, ...block.rows]) pdfText(doc, row.map(plainText).join('  |  '), { paragraphGap: 2 });
        doc.moveDown(0.5);
        break;
      case 'rule':
        doc.moveDown(0.3).strokeColor('#cbd5e1').moveTo(56, doc.y).lineTo(doc.page.width - 56, doc.y).stroke().moveDown(0.5);
        break;
      default:
        doc.fontSize(11).fillColor('#111827');
        pdfText(doc, plainText(block.text), { paragraphGap: 8 });
    }
  }
  doc.end();
  await done;
  return Buffer.concat(chunks);
}

function sheetName(text, n) {
  const clean = plainText(text).replace(/[[\]:*?/\\]/g, ' ').trim().slice(0, 28);
  return `${n}-${clean || '表格'}`.slice(0, 31);
}

// Every Markdown table becomes a sheet; text without tables goes into one sheet, a block a row.
async function toXlsx(markdown, { title }) {
  const ExcelJS = (await import('exceljs')).default;
  const book = new ExcelJS.Workbook();
  book.creator = 'Velmo';
  book.title = title;
  const blocks = parseBlocks(markdown);
  const tables = blocks.filter((b) => b.type === 'table');
  if (tables.length) {
    let heading = '';
    let n = 0;
    for (const block of blocks) {
      if (block.type === 'heading') heading = block.text;
      if (block.type !== 'table') continue;
      const sheet = book.addWorksheet(sheetName(heading, ++n));
      sheet.addRow(block.header.map(plainText)).font = { bold: true };
      for (const row of block.rows) sheet.addRow(block.header.map((_, c) => plainText(row[c] ?? '')));
      sheet.columns.forEach((col) => { col.width = 20; });
    }
  } else {
    const sheet = book.addWorksheet('内容');
    sheet.getColumn(1).width = 100;
    for (const block of blocks) {
      if (block.type === 'list') block.items.forEach((item) => sheet.addRow([plainText(item)]));
      else if (block.type !== 'rule') {
        const row = sheet.addRow([block.type === 'code' ? block.text : plainText(block.text)]);
        if (block.type === 'heading') row.font = { bold: true, size: 14 };
      }
    }
  }
  return Buffer.from(await book.xlsx.writeBuffer());
}

// The picture of a page: text lines drawn as bars (no font rendering), headings darker and thicker.
async function toPng(markdown) {
  const { PNG } = await import('pngjs');
  const width = 800;
  const pad = 40;
  const perLine = 60; // half-width characters per line
  const lines = [];
  for (const block of parseBlocks(markdown)) {
    if (block.type === 'rule') { lines.push({ kind: 'rule', units: perLine }, { kind: 'gap', units: 0 }); continue; }
    const text = block.type === 'list' ? block.items.join('\n') : block.type === 'table'
      ? [block.header, ...block.rows].map((r) => r.join(' | ')).join('\n') : block.text ?? '';
    const kind = block.type === 'heading' ? 'heading' : block.type === 'code' ? 'code' : 'text';
    for (const raw of plainText(text).split('\n')) {
      let units = 0;
      for (const ch of raw) units += ch.codePointAt(0) > 0x2e80 ? 2 : 1;
      do {
        const take = Math.min(units, perLine);
        lines.push({ kind, units: take });
        units -= take;
      } while (units > 0);
    }
    lines.push({ kind: 'gap', units: 0 });
  }
  const step = 22;
  const height = Math.min(4000, Math.max(200, pad * 2 + 30 + lines.length * step));
  const png = new PNG({ width, height });
  const fill = (x0, y0, w, h, [r, g, b]) => {
    for (let y = Math.max(0, y0); y < Math.min(height, y0 + h); y++)
      for (let x = Math.max(0, x0); x < Math.min(width, x0 + w); x++) {
        const i = (y * width + x) * 4;
        png.data[i] = r; png.data[i + 1] = g; png.data[i + 2] = b; png.data[i + 3] = 255;
      }
  };
  fill(0, 0, width, height, [250, 249, 246]);
  fill(0, 0, width, 12, [37, 99, 235]);
  let y = pad + 18;
  const usable = width - pad * 2;
  for (const line of lines) {
    if (y > height - pad) break;
    const w = Math.max(8, Math.round((usable * line.units) / perLine));
    if (line.kind === 'heading') fill(pad, y, w, 14, [30, 41, 59]);
    else if (line.kind === 'code') { fill(pad - 6, y - 4, usable + 12, step, [226, 232, 240]); fill(pad, y, w, 8, [71, 85, 105]); }
    else if (line.kind === 'text') fill(pad, y, w, 8, [148, 163, 184]);
    else if (line.kind === 'rule') fill(pad, y + 4, usable, 1, [203, 213, 225]);
    y += step;
  }
  return PNG.sync.write(png);
}

export async function renderDocument(format, markdown, options = {}) {
  switch (format) {
    case 'word': return toDocx(markdown, options);
    case 'pdf': return toPdf(markdown, options);
    case 'excel': return toXlsx(markdown, options);
    case 'image': return toPng(markdown);
    case 'md': return Buffer.from(String(markdown), 'utf8');
    default: throw new Error(`unknown format ${format}`);
  }
}

// A round avatar picture in two colours.
export async function renderAvatar(size = 96) {
  const { PNG } = await import('pngjs');
  const png = new PNG({ width: size, height: size });
  const r = size / 2;
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const i = (y * size + x) * 4;
      const inside = (x - r + 0.5) ** 2 + (y - r + 0.5) ** 2 <= r * r;
      const t = (x + y) / (2 * size);
      png.data[i] = Math.round(245 * (1 - t) + 96 * t);
      png.data[i + 1] = Math.round(158 * (1 - t) + 165 * t);
      png.data[i + 2] = Math.round(11 * (1 - t) + 250 * t);
      png.data[i + 3] = inside ? 255 : 0;
    }
  return PNG.sync.write(png);
}
