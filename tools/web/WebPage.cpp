/*
 * Builds the one HTML document that browsers get from marovin-web, from markup and script here and
 * pieces shared through TableScript.h. In the page, messages from /events reach handle: state and
 * frames go to the shared script, statistics to applyStats, which appends a second to every known
 * source and sets panelsChanged. Drawing the panels is left to tick, once per animation frame;
 * showHealth rebuilds them only when that flag is set or the list of sources differs, so code that
 * changes what a panel shows must set it. A panel joins the document before drawPlot runs, because
 * a detached canvas has a clientWidth of 0.
 */
#include "tools/web/WebPage.h"

#include "tools/http/TableScript.h"

namespace {

// The table's style and script go between the parts, each first in its element.
const char* const pageBody = R"page(
  span.tint { width: 12px; height: 12px; display: inline-block; flex: none; }
  .panel { background: #fff; box-shadow: 0 0 0 1px #bbb; padding: 4px 6px; margin-bottom: 6px; cursor: pointer; }
  .panel.chosen { box-shadow: 0 0 0 2px #1f5fbf; }
  .panel .head { display: flex; align-items: center; gap: 6px; font-weight: bold; }
  .panel .version { font-weight: normal; color: #666; margin-left: auto; }
  .panel .part { font: 11px/1.4 monospace; white-space: pre; overflow: hidden; }
  .panel .minute { color: #666; }
  .panel canvas.plot { display: block; width: 100%; height: 48px; margin-top: 2px; }
  .panel .legend { font-size: 11px; color: #666; }
  .legend .rate { color: #1f5fbf; }
  .legend .p99 { color: #c05a00; }
  #shown { font-size: 11px; color: #666; margin-bottom: 4px; }
  /* Narrow windows: the table on top, the panels and the rest below it. */
  @media (max-width: 900px) {
    html, body { height: auto; }
    #layout { flex-direction: column; height: auto; }
    #surface { flex: none; height: calc((100vw - 24px) * 0.75); }
    #side { flex: none; min-width: 0; }
    #log { flex: none; height: 240px; }
  }
</style>
</head>
<body>
<div id="layout">
  <div id="surface"><canvas id="table" width="640" height="480"></canvas></div>
  <div id="side">
    <div id="status" class="down">connecting</div>
    <h2>Tracked</h2>
    <div id="counts">0 objects, 0 cursors, 0 blobs</div>
    <div id="rate">0 frames/s</div>
    <h2>Sources</h2>
    <div id="shown"></div>
    <div id="sources"></div>
    <h2>Events <button id="pause" type="button">Pause</button></h2>
    <pre id="log"></pre>
  </div>
</div>
<script>
"use strict";
)page";

// applyStats walks the sources in health and not just those in the line, so a silent one gets a
// second with rate 0 and a null p99, and the plots stay aligned. The 61st second pushes out the
// oldest. 58 frames and 2 unsequenced ones in one second make a rate of 60. In drawPlot the newest
// of 60 values lands on x = w - 1 and the oldest on x = 1. The scale's top is at least 1, so
// all-zero rates do not divide by zero, and a null breaks the line.
const char* const pageEnd = R"page(
const canvas = document.getElementById("table");
const context = canvas.getContext("2d");
const aspect = 4 / 3;

function handle(message) {
  if (message.message === "state") applyState(message);
  else if (message.message === "frame") applyFrame(message);
  else if (message.message === "stats") applyStats(message.stats);
}

function resize() { fitCanvas(canvas, document.getElementById("surface"), aspect); }

// Each source's health from the statistics lines, one a second, by source
// id: its name and version as the lines give them, and for each second of
// the last minute its profiles' parts of the line and the frame rate and
// interval p99 of its busiest profile (a profile with nothing to tell sends
// a frame a second only, whose intervals say nothing of the tracker).
const healthSeconds = 60;
let health = new Map();

function healthOf(id) {
  if (!health.has(id)) health.set(id, { name: null, version: "1.1", seconds: [] });
  return health.get(id);
}

function rateOf(part, length) { return part ? (part.frames + part.unsequenced) / length : 0; }

function applyStats(line) {
  const parts = new Map();
  for (const p of line.profiles) {
    if (!parts.has(p.source_id)) parts.set(p.source_id, []);
    parts.get(p.source_id).push(p);
  }
  for (const id of parts.keys()) healthOf(id);
  for (const [id, h] of health) {
    const mine = parts.get(id) || [];
    if (mine.length) {
      h.name = mine[0].source;
      h.version = mine[0].version || h.version;
    }
    const busiest = mine.reduce((a, p) => (a === null || rateOf(p, line.length) > rateOf(a, line.length) ? p : a), null);
    h.seconds.push({
      length: line.length,
      parts: mine,
      rate: rateOf(busiest, line.length),
      p99: busiest ? busiest.interval_p99_ms : null,
    });
    if (h.seconds.length > healthSeconds) h.seconds.shift();
  }
  panelsChanged = true;
}

function oneDecimal(v) { return v === null || v === undefined ? "-" : v.toFixed(1); }

// A profile's lines in a panel: the latest second's frame rate and
// intervals and the entities it tracks, then its missed, late and
// unsequenced frames of the last minute. Each value is in an element named
// by its data-field.
function partOf(profile, h) {
  const latestSecond = h.seconds[h.seconds.length - 1];
  const latest = latestSecond.parts.find(p => p.profile === profile);
  const seen = h.seconds.map(s => s.parts.find(p => p.profile === profile)).filter(p => p);
  const sum = name => seen.reduce((total, p) => total + p[name], 0);
  const field = (name, value) => "<span data-field=\"" + name + "\">" + value + "</span>";
  const part = document.createElement("div");
  part.className = "part";
  part.dataset.profile = profile;
  part.innerHTML = profile + " " + field("rate", oneDecimal(rateOf(latest, latestSecond.length))) + " fps  p50 " +
    field("p50", oneDecimal(latest ? latest.interval_p50_ms : null)) + " ms  p99 " +
    field("p99", oneDecimal(latest ? latest.interval_p99_ms : null)) + " ms  tracked " +
    field("tracked", seen[seen.length - 1].tracked) + "\n<span class=\"minute\">last minute: missed " +
    field("missed", sum("missed")) + "  late " + field("late", sum("late")) + "  unsequenced " +
    field("unsequenced", sum("unsequenced")) + "</span>";
  return part;
}

// The last minute of the frame rate (blue, the upper half) and the interval
// p99 (orange, the lower half), each scaled to its own highest value, the
// newest second at the right. Each line keeps to a half of its own: both
// lie flat at their top for a steady tracker, where one would hide the other.
function drawPlot(plot, seconds) {
  const scale = window.devicePixelRatio || 1;
  plot.width = Math.max(1, Math.floor(plot.clientWidth * scale));
  plot.height = Math.max(1, Math.floor(plot.clientHeight * scale));
  const c = plot.getContext("2d");
  const w = plot.width, h = plot.height;
  c.clearRect(0, 0, w, h);
  c.strokeStyle = "#ddd";
  c.strokeRect(0.5, 0.5, w - 1, h - 1);
  const band = h / 2;
  const series = [["rate", "#1f5fbf"], ["p99", "#c05a00"]];
  series.forEach(([name, colour], n) => {
    const values = seconds.map(s => s[name]);
    const highest = Math.max(1, ...values.filter(v => v !== null));
    const bottom = (n + 1) * band - 2;
    c.strokeStyle = colour;
    c.lineWidth = Math.max(1, scale * 1.5);
    c.beginPath();
    let drawing = false;
    values.forEach((v, i) => {
      const x = w - 1 - (values.length - 1 - i) * (w - 2) / (healthSeconds - 1);
      if (v === null) { drawing = false; return; }
      const y = bottom - v / highest * (band - 4);
      if (drawing) c.lineTo(x, y); else c.moveTo(x, y);
      drawing = true;
    });
    c.stroke();
  });
}

function panelOf(id, name, h) {
  const panel = document.createElement("div");
  panel.className = "panel" + (shownSource === id ? " chosen" : "");
  panel.dataset.source = id;
  panel.dataset.name = name === null ? "default" : name;
  const head = document.createElement("div");
  head.className = "head";
  const swatch = document.createElement("span");
  swatch.className = "tint";
  swatch.style.background = tint(id, 45, 60) || "#000";
  const version = document.createElement("span");
  version.className = "version";
  version.dataset.field = "version";
  version.textContent = "TUIO " + (h ? h.version : "1.1");
  head.append(swatch, document.createTextNode(id + ": " + panel.dataset.name), version);
  panel.append(head);
  if (h && h.seconds.length) {
    const profiles = [...new Set(h.seconds.flatMap(s => s.parts.map(p => p.profile)))];
    for (const profile of profiles) panel.append(partOf(profile, h));
    const last = h.seconds[h.seconds.length - 1];
    const legend = document.createElement("div");
    legend.className = "legend";
    legend.innerHTML = "<span class=\"rate\">" + oneDecimal(last.rate) + " fps</span>, <span class=\"p99\">p99 " +
      oneDecimal(last.p99) + " ms</span> over the last minute";
    const plot = document.createElement("canvas");
    plot.className = "plot";
    panel.append(legend, plot);
    panel.plotSeconds = h.seconds;
  }
  panel.onclick = () => {
    shownSource = shownSource === id ? null : id;
    panelsChanged = true;
  };
  return panel;
}

// A panel for every source the page knows, from its entities or from the
// statistics, rebuilt when either changes.
let panelsChanged = true;
let knownSources = "";

function showHealth() {
  const names = new Map(sources);
  for (const [id, h] of health) if (!names.has(id) || names.get(id) === null) names.set(id, h.name);
  const known = JSON.stringify([...names.entries()]);
  if (!panelsChanged && known === knownSources) return;
  panelsChanged = false;
  knownSources = known;
  const list = document.getElementById("sources");
  list.textContent = "";
  for (const [id, name] of [...names.entries()].sort((a, b) => a[0] - b[0])) {
    const panel = panelOf(id, name, health.get(id));
    list.append(panel);
    if (panel.plotSeconds) drawPlot(panel.querySelector("canvas.plot"), panel.plotSeconds);
  }
  document.getElementById("shown").textContent = shownSource === null
    ? "every source shown; click one to show it alone"
    : "only source " + shownSource + " shown; click it again to show every source";
}

function tick() {
  drawTable(context, canvas.width, canvas.height);
  showCounts();
  showHealth();
  showLog();
  requestAnimationFrame(tick);
}

pauseWith(document.getElementById("pause"));
window.addEventListener("resize", () => { resize(); panelsChanged = true; });
resize();
keepConnected("/events", handle);
requestAnimationFrame(tick);
</script>
</body>
</html>
)page";

}  // namespace

// The text is put together on the first call and kept, so later calls give the same string without
// building it again. Concurrent first calls are fine, since C++ lets one thread initialise a
// function's static while the others wait. Nothing in it depends on the table's current state:
// live data reaches the page later, through /events, and a page that is already open keeps the
// script it was loaded with.
const std::string& webPage() {
    // The order matters, since the pieces continue one another's elements. pageBody starts with
    // bare CSS rules, so the style element must still be open when it comes, and at equal
    // specificity its rules win over the shared ones because they are later. It ends inside a
    // script element after "use strict", which counts only ahead of a script's other statements,
    // so no script may go before it. pageEnd comes last because its closing lines run at once and
    // call into the shared script, whose let and const names cannot be used before their
    // declarations have run.
    static const std::string text(tablePageHead("Marovin table") + tableStyle() + pageBody + tableScript() + pageEnd);
    // A static lives until the program ends, so the reference outlasts the server. main puts the
    // string's address into its WebSite, which would be left pointing at a destroyed string if
    // this were an ordinary local.
    return text;
}
