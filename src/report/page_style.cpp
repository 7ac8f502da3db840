/*
 * Holds the look of the whole page as one constant piece of CSS. Colours are named once as custom
 * properties on :root, and the rules below refer to them through var(), so the dark mode block
 * needs to change only the properties and no rule. After the general elements come the parts of
 * the page: banner, cards, panels, legends, the sequence chart, the coverage plot, the model's
 * drawing, tables and run bars. The class names are a contract with the code that writes the HTML,
 * SVG and DOT: renaming one on one side alone drops its styling without any error.
 */
#include "report/page_style.h"

namespace report {

// The view points into a string literal, which lives as long as the program, so callers may keep
// it without copying. The text is the same on each call and starts with a line break, which CSS
// ignores. It holds the bare rules without a style element around them. Dark mode is chosen by the
// browser through the media query, so one page serves both and nothing has to be passed in here.
std::string_view page_style() {
  // The raw string ends only at )css", so quotes and parentheses in the CSS need no escaping. A
  // colour added to the first block needs a dark value too, or it keeps the light one. Order
  // matters where selectors weigh the same: .key.unentered-key must follow the rule it shares with
  // .key.state-key, and the 860px block must follow .cards. Below that width cards wrap: a 600px
  // window leaves 552px, room for three columns of 150px with 12px gaps. Rules for .model-drawing
  // override the colour attributes Graphviz writes, but leave its dashes alone.
  return R"css(
:root {
  color-scheme: light dark;
  --bg: #f5f6f8; --panel: #ffffff; --fg: #1f2328; --muted: #59636e; --faint: #8c959f;
  --line: #d9dee3; --grid: #eceff2; --code-bg: #f3f4f6;
  --pass: #1a7f37; --pass-bg: #e6f6ea; --fail: #cf222e; --fail-bg: #fdecec;
  --error: #9a6700; --error-bg: #fff5d6;
  --input: #0a63c9; --output: #7c3aed; --quiet: #6e7781;
  --covered: #1a7f37; --uncovered: #d1242f;
  --states: #0a63c9; --transitions: #c2185b;
  --mono: ui-monospace, "SFMono-Regular", "Cascadia Mono", Menlo, Consolas, "Liberation Mono", "DejaVu Sans Mono", monospace;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #0f1318; --panel: #171c23; --fg: #e4e8ed; --muted: #9aa4af; --faint: #6b7580;
    --line: #2d353f; --grid: #222932; --code-bg: #1f252e;
    --pass: #3fb950; --pass-bg: #12261a; --fail: #ff6b64; --fail-bg: #2d1517;
    --error: #d29922; --error-bg: #2b2210;
    --input: #58a6ff; --output: #b392f0; --quiet: #8b949e;
    --covered: #3fb950; --uncovered: #ff6b64;
    --states: #58a6ff; --transitions: #f778ba;
  }
}
* { box-sizing: border-box; }
body {
  margin: 0; background: var(--bg); color: var(--fg);
  font: 15px/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", "Helvetica Neue", Arial, sans-serif;
}
main { max-width: 1080px; margin: 0 auto; padding: 28px 24px 40px; }
h1 { font-size: 22px; margin: 0; font-weight: 650; letter-spacing: -0.01em; overflow-wrap: anywhere; }
h2 { font-size: 17px; margin: 0 0 12px; font-weight: 650; }
h3 { font-size: 14px; margin: 18px 0 8px; font-weight: 650; }
p { margin: 0 0 10px; }
code, pre { font-family: var(--mono); font-size: 13px; }
code { background: var(--code-bg); border-radius: 4px; padding: 1px 5px; overflow-wrap: anywhere; }
.muted { color: var(--muted); }
.bad { color: var(--fail); font-weight: 600; }
.note { color: var(--muted); font-size: 14px; }
.note.warning { color: var(--error); }

.banner {
  display: flex; gap: 18px; align-items: center; padding: 18px 22px; margin-bottom: 18px;
  border-radius: 12px; border: 1px solid var(--line); border-left-width: 6px; background: var(--panel);
}
.banner.pass { border-left-color: var(--pass); }
.banner.fail { border-left-color: var(--fail); }
.banner.error { border-left-color: var(--error); }
.badge {
  flex: none; font-weight: 750; font-size: 15px; letter-spacing: 0.06em; padding: 6px 14px;
  border-radius: 999px;
}
.pass .badge { color: var(--pass); background: var(--pass-bg); }
.fail .badge { color: var(--fail); background: var(--fail-bg); }
.error .badge { color: var(--error); background: var(--error-bg); }
.banner-text { flex: 1; min-width: 0; }
.banner .message { margin: 4px 0 0; color: var(--muted); overflow-wrap: anywhere; }
.banner .seed { flex: none; font-family: var(--mono); font-size: 14px; color: var(--fg); background: var(--code-bg); border-radius: 8px; padding: 6px 12px; }
.banner .seed span { color: var(--muted); font-family: system-ui, -apple-system, "Segoe UI", Roboto, Arial, sans-serif; font-size: 13px; }

.cards { display: grid; grid-template-columns: repeat(auto-fit, minmax(150px, 1fr)); gap: 12px; margin-bottom: 18px; }
@media (min-width: 860px) {
  .cards { grid-template-columns: none; grid-auto-flow: column; grid-auto-columns: minmax(0, 1fr); }
}
.card { background: var(--panel); border: 1px solid var(--line); border-radius: 10px; padding: 12px 14px; }
.card .label { font-size: 12px; text-transform: uppercase; letter-spacing: 0.05em; color: var(--muted); }
.card .value { font-size: 20px; font-weight: 650; font-variant-numeric: tabular-nums; margin-top: 2px; }
.card .sub { font-size: 12.5px; color: var(--muted); font-variant-numeric: tabular-nums; }
.meter { height: 5px; border-radius: 3px; background: var(--grid); margin-top: 7px; overflow: hidden; }
.meter > span { display: block; height: 100%; border-radius: 3px; }
.meter.states > span { background: var(--states); }
.meter.transitions > span { background: var(--transitions); }

.panel { background: var(--panel); border: 1px solid var(--line); border-radius: 12px; padding: 18px 22px; margin-bottom: 18px; }
.label-line { font-size: 13px; color: var(--muted); margin: 12px 0 4px; }
.label-line:first-of-type { margin-top: 0; }
pre.command {
  margin: 0; padding: 10px 12px; background: var(--code-bg); border-radius: 8px; white-space: pre-wrap;
  overflow-wrap: anywhere; user-select: all;
}
pre code { background: none; padding: 0; border-radius: 0; }

.legend { display: flex; flex-wrap: wrap; gap: 6px 18px; align-items: center; font-size: 13px; color: var(--muted); margin-bottom: 10px; }
.legend .item { display: inline-flex; align-items: center; gap: 6px; }
.key { display: inline-block; width: 22px; height: 0; border-top: 3px solid; vertical-align: middle; }
.key.input { border-color: var(--input); }
.key.output { border-color: var(--output); }
.key.quiescence { border-color: var(--quiet); border-top-style: dashed; }
.key.rejected { border-color: var(--fail); }
.key.states { border-color: var(--states); }
.key.transitions { border-color: var(--transitions); }
.key.covered-key { border-color: var(--covered); }
.key.uncovered-key { border-color: var(--uncovered); border-top-style: dashed; }
.key.state-key, .key.unentered-key { width: 14px; height: 14px; border: 1.5px solid var(--fg); border-radius: 50%; }
.key.unentered-key { border-style: dashed; border-color: var(--faint); }
.legend .value { color: var(--fg); font-weight: 600; font-variant-numeric: tabular-nums; }

.scroll { overflow-x: auto; }
svg text { font-family: system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", Arial, sans-serif; }

.sequence-chart { display: block; max-width: 100%; height: auto; margin: 0 auto; }
.sequence-chart .actor { fill: var(--code-bg); stroke: var(--line); }
.sequence-chart .actor-name { font-size: 13px; font-weight: 650; fill: var(--fg); }
.sequence-chart .lifeline { stroke: var(--line); stroke-width: 2; stroke-dasharray: 4 4; }
.sequence-chart .step-number { font-size: 12px; fill: var(--faint); font-variant-numeric: tabular-nums; }
.sequence-chart .label { font-size: 13px; fill: var(--fg); }
.sequence-chart .event { font-family: var(--mono); }
.sequence-chart .aside { fill: var(--muted); font-size: 12px; }
.sequence-chart .cut-note { font-size: 12.5px; fill: var(--muted); }
.arrow line { stroke-width: 2; }
.arrow.input line { stroke: var(--input); } .arrow.input polygon { fill: var(--input); }
.arrow.output line { stroke: var(--output); } .arrow.output polygon { fill: var(--output); }
.arrow.quiescence line { stroke: var(--quiet); stroke-dasharray: 6 5; } .arrow.quiescence polygon { fill: var(--quiet); }
.arrow.rejected line { stroke: var(--fail); stroke-width: 2.5; } .arrow.rejected polygon { fill: var(--fail); }
.arrow.rejected .label { fill: var(--fail); font-weight: 650; }
.arrow.rejected .verdict-mark { fill: var(--fail); }
.reject-badge { fill: var(--fail); }
.reject-cross { stroke: var(--panel); stroke-width: 2.2; stroke-linecap: round; fill: none; }
.allowed rect { fill: var(--pass-bg); stroke: var(--pass); stroke-opacity: 0.5; }
.allowed-title { font-size: 12px; font-weight: 650; fill: var(--pass); text-transform: uppercase; letter-spacing: 0.05em; }
.allowed-item { font-family: var(--mono); font-size: 13px; fill: var(--fg); }
ul.allowed-list { margin: 0; padding-left: 20px; columns: 4 200px; font-size: 13.5px; }

.coverage-plot { display: block; width: 100%; height: auto; }
.coverage-plot .grid { stroke: var(--grid); }
.coverage-plot .axis, .coverage-plot .tick-mark { stroke: var(--faint); }
.coverage-plot .tick, .coverage-plot .axis-name { font-size: 12px; fill: var(--muted); font-variant-numeric: tabular-nums; }
.coverage-plot .line { fill: none; stroke-width: 2.2; stroke-linejoin: round; stroke-linecap: round; }
.coverage-plot .line.states { stroke: var(--states); }
.coverage-plot .line.transitions { stroke: var(--transitions); }

.drawing { overflow-x: auto; text-align: center; padding: 6px 0; }
.model-drawing { width: 100%; height: auto; }
.model-drawing text { fill: var(--fg); font-family: var(--mono); }
.model-drawing .node text { font-family: system-ui, -apple-system, "Segoe UI", Roboto, Arial, sans-serif; }
.model-drawing .node ellipse { stroke: var(--fg); fill: var(--panel); }
.model-drawing .node.unentered ellipse { stroke: var(--faint); }
.model-drawing .node.unentered text { fill: var(--faint); }
.model-drawing .node.start ellipse { fill: var(--fg); stroke: var(--fg); }
.model-drawing .edge path { stroke: var(--faint); }
.model-drawing .edge polygon { fill: var(--faint); stroke: var(--faint); }
.model-drawing .edge.covered path { stroke: var(--covered); }
.model-drawing .edge.covered polygon { fill: var(--covered); stroke: var(--covered); }
.model-drawing .edge.uncovered path { stroke: var(--uncovered); }
.model-drawing .edge.uncovered polygon { fill: var(--uncovered); stroke: var(--uncovered); }
.model-drawing .edge.uncovered text { fill: var(--uncovered); }
.model-drawing .edge.start path { stroke: var(--fg); }
.model-drawing .edge.start polygon { fill: var(--fg); stroke: var(--fg); }

table.data { border-collapse: collapse; width: 100%; font-size: 14px; }
table.data th { text-align: left; font-size: 12px; text-transform: uppercase; letter-spacing: 0.04em; color: var(--muted); font-weight: 600; }
table.data th, table.data td { padding: 7px 10px; border-bottom: 1px solid var(--line); vertical-align: top; }
table.data tbody tr:last-child td { border-bottom: none; }
table.data .num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.data td.message { color: var(--muted); overflow-wrap: anywhere; }
table.settings td:first-child { color: var(--muted); white-space: nowrap; width: 1%; }
table.settings td { overflow-wrap: anywhere; }
.pill { display: inline-block; font-size: 11.5px; font-weight: 700; letter-spacing: 0.05em; padding: 1px 8px; border-radius: 999px; }
.pill.pass { color: var(--pass); background: var(--pass-bg); }
.pill.fail { color: var(--fail); background: var(--fail-bg); }
.pill.error { color: var(--error); background: var(--error-bg); }
.bars-frame { margin: 4px 0 14px; }
.run-bars { display: block; width: 100%; height: 48px; }
.run-bars rect.pass { fill: var(--pass); fill-opacity: 0.55; }
.run-bars rect.fail { fill: var(--fail); }
.run-bars rect.error { fill: var(--error); }
.bars-axis { display: flex; justify-content: space-between; font-size: 12px; color: var(--faint); border-top: 1px solid var(--line); padding-top: 3px; }
details.runs-table > summary { cursor: pointer; color: var(--muted); font-size: 14px; margin-bottom: 6px; }
details.runs-table[open] > summary { margin-bottom: 10px; }
footer { color: var(--faint); font-size: 12.5px; text-align: center; margin-top: 8px; }
)css";
}

}  // namespace report
