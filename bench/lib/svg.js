'use strict';
// The main comparison as a horizontal grouped bar chart: for each input, the time per entry of
// every contender, with its ratio to JSON.parse + entries. Plain SVG text, no dependency.

const COLOURS = {
  parseJson: '#d9480f',
  floor: '#868e96',
  'JSON.parse': '#1971c2',
  'jsonc-parser': '#2f9e44',
  momoa: '#9c36b5',
  'json-source-map': '#e64980',
  'json-to-ast': '#f08c00',
};

function escape_xml(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

function format_ns(ns) {
  return ns >= 10000 ? `${(ns / 1000).toFixed(1)} µs` : `${Math.round(ns)} ns`;
}

// groups: [{ label, bars: [{ id, name, ns, ratio }] }]
function bar_chart({ title, subtitle, groups, legend }) {
  const width = 960;
  const left = 230;
  const right = 150;
  const bar_height = 14;
  const bar_gap = 3;
  const group_gap = 18;
  const legend_columns = 2;
  const legend_rows = Math.ceil(legend.length / legend_columns);
  const top = 74 + legend_rows * 18;
  const max_ns = Math.max(...groups.flatMap((g) => g.bars.map((b) => b.ns)));
  const scale = (width - left - right) / max_ns;
  const parts = [];
  let y = top;
  for (const group of groups) {
    const group_height = group.bars.length * (bar_height + bar_gap) - bar_gap;
    parts.push(
      `<text x="${left - 10}" y="${y + group_height / 2 + 4}" text-anchor="end" class="group">${escape_xml(group.label)}</text>`,
    );
    for (const bar of group.bars) {
      const w = Math.max(1, bar.ns * scale);
      const colour = COLOURS[bar.id] ?? '#495057';
      const ratio = bar.ratio === undefined ? '' : ` (${bar.ratio.toFixed(2)}×)`;
      parts.push(
        `<rect x="${left}" y="${y}" width="${w.toFixed(1)}" height="${bar_height}" fill="${colour}"><title>${escape_xml(bar.name)}: ${format_ns(bar.ns)}${ratio}</title></rect>`,
        `<text x="${(left + w + 5).toFixed(1)}" y="${y + bar_height - 3}" class="value">${format_ns(bar.ns)}${ratio}</text>`,
      );
      y += bar_height + bar_gap;
    }
    y += group_gap;
  }
  const height = y + 30;
  const legend_parts = legend.map((item, i) => {
    const x = 20 + (i % legend_columns) * 460;
    const ly = 62 + Math.floor(i / legend_columns) * 18;
    return `<rect x="${x}" y="${ly - 10}" width="12" height="12" fill="${COLOURS[item.id] ?? '#495057'}"/><text x="${x + 18}" y="${ly}" class="legend">${escape_xml(item.name)}</text>`;
  });
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" font-family="system-ui, -apple-system, Segoe UI, sans-serif">`,
    '<style>.title{font-size:17px;font-weight:600}.sub{font-size:12px;fill:#495057}.group{font-size:12px}.value{font-size:11px;fill:#212529}.legend{font-size:12px}.note{font-size:11px;fill:#868e96}</style>',
    `<rect width="${width}" height="${height}" fill="#ffffff"/>`,
    `<text x="20" y="26" class="title">${escape_xml(title)}</text>`,
    `<text x="20" y="44" class="sub">${escape_xml(subtitle)}</text>`,
    ...legend_parts,
    `<line x1="${left}" y1="${top - 6}" x2="${left}" y2="${y - group_gap + 4}" stroke="#adb5bd"/>`,
    ...parts,
    `<text x="20" y="${height - 12}" class="note">ns per entry, best of interleaved rounds, text already in memory; ratio to JSON.parse + entries (no positions), median of per-round ratios. Lower is better.</text>`,
    '</svg>',
    '',
  ].join('\n');
}

module.exports = { bar_chart };
