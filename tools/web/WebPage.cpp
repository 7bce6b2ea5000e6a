#include "tools/web/WebPage.h"

#include "tools/http/TableScript.h"

namespace {

// The table's style and script go between the parts, each first in its element.
const char* const pageHead = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Marovin table</title>
<style>)page";

const char* const pageBody = R"page(
  #sources div { display: flex; align-items: center; gap: 6px; }
  #sources span.tint { width: 12px; height: 12px; display: inline-block; }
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
    static const std::string text(pageHead + tableStyle() + pageBody + tableScript() + pageEnd);
    return text;
}
