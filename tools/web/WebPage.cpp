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
const logLines = 300;

let frameTimes = [];      // arrival times of the last second's frames, per profile and source
let paused = false;
let pendingLines = [];

function handle(message) {
  if (message.message === "state") {
    applyState(message);
  } else if (message.message === "frame") {
    frameTimes.push([performance.now(), message.profile + "/" + message.source_id]);
    for (const e of message.events) if (applyEvent(e)) pendingLines.push(eventLine(e));
  }
}

function resize() { fitCanvas(canvas, document.getElementById("surface"), aspect); }

function draw() { drawTable(context, canvas.width, canvas.height); }

function showSide() {
  let objects = 0, cursors = 0, blobs = 0;
  for (const e of entities.values()) {
    if (e.type === "object") ++objects; else if (e.type === "cursor") ++cursors; else ++blobs;
  }
  document.getElementById("counts").textContent = objects + " objects, " + cursors + " cursors, " + blobs + " blobs";
  const now = performance.now();
  while (frameTimes.length && frameTimes[0][0] < now - 1000) frameTimes.shift();
  const perStream = new Map();
  for (const [, stream] of frameTimes) perStream.set(stream, (perStream.get(stream) || 0) + 1);
  document.getElementById("rate").textContent = Math.max(0, ...perStream.values()) + " frames/s";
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
  if (!paused && pendingLines.length) {
    const log = document.getElementById("log");
    const lines = (log.textContent ? log.textContent.split("\n") : []).concat(pendingLines);
    log.textContent = lines.slice(-logLines).join("\n");
    log.scrollTop = log.scrollHeight;
  }
  pendingLines = pendingLines.length > logLines ? pendingLines.slice(-logLines) : (paused ? pendingLines : []);
}

function tick() {
  draw();
  showSide();
  requestAnimationFrame(tick);
}

function connect() {
  const status = document.getElementById("status");
  const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/events");
  socket.onopen = () => { status.textContent = "connected"; status.className = ""; };
  socket.onmessage = event => handle(JSON.parse(event.data));
  socket.onclose = () => {
    status.textContent = "reconnecting";
    status.className = "down";
    setTimeout(connect, 1000);
  };
}

document.getElementById("pause").onclick = event => {
  paused = !paused;
  event.target.textContent = paused ? "Resume" : "Pause";
};
window.addEventListener("resize", resize);
resize();
connect();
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
