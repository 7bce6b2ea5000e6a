#include "tools/web/WebPage.h"

#include "tools/http/TableScript.h"

namespace {

// The table's script goes between the two halves, in the page's own script.
const char* const pageStart = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Marovin table</title>
<style>
  html, body { margin: 0; height: 100%; font: 13px/1.4 sans-serif; background: #e8e8e8; color: #222; }
  #layout { display: flex; gap: 12px; padding: 12px; box-sizing: border-box; height: 100%; }
  #surface { flex: 1 1 0; display: flex; align-items: flex-start; justify-content: center; min-width: 0; }
  #table { background: #fff; box-shadow: 0 0 0 1px #999; }
  #side { flex: 0 1 460px; display: flex; flex-direction: column; min-width: 240px; }
  #side h2 { font-size: 13px; margin: 10px 0 4px; }
  #status.down { color: #a00; }
  #sources div { display: flex; align-items: center; gap: 6px; }
  #sources span.tint { width: 12px; height: 12px; display: inline-block; }
  #log { flex: 1; overflow: auto; background: #fff; margin: 0; padding: 4px; font: 11px/1.3 monospace;
         white-space: pre; box-shadow: 0 0 0 1px #999; min-height: 80px; }
  button { font: inherit; }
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
    <div id="sources"></div>
    <h2>Events <button id="pause" type="button">Pause</button></h2>
    <pre id="log"></pre>
  </div>
</div>
<script>
"use strict";
)page";

const char* const pageEnd = R"page(
const canvas = document.getElementById("table");
const context = canvas.getContext("2d");
const aspect = 4 / 3;

function handle(message) {
  if (message.message === "state") applyState(message);
  else if (message.message === "frame") applyFrame(message);
}

function resize() { fitCanvas(canvas, document.getElementById("surface"), aspect); }

function showSources() {
  const list = document.getElementById("sources");
  list.textContent = "";
  for (const [id, name] of [...sources.entries()].sort((a, b) => a[0] - b[0])) {
    const row = document.createElement("div");
    const swatch = document.createElement("span");
    swatch.className = "tint";
    swatch.style.background = tint(id, 45, 60) || "#000";
    row.append(swatch, document.createTextNode(id + ": " + (name === null ? "default" : name)));
    list.append(row);
  }
}

function tick() {
  drawTable(context, canvas.width, canvas.height);
  showCounts();
  showSources();
  showLog();
  requestAnimationFrame(tick);
}

pauseWith(document.getElementById("pause"));
window.addEventListener("resize", resize);
resize();
keepConnected("/events", handle);
requestAnimationFrame(tick);
</script>
</body>
</html>
)page";

}  // namespace

const std::string& webPage() {
    static const std::string text(pageStart + tableScript() + pageEnd);
    return text;
}
