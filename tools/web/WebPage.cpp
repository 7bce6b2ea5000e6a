#include "tools/web/WebPage.h"

namespace {

// The drawing follows the viewer's: a 4:3 surface, objects as black squares
// a tenth of its height on a side, turned by their angle (clockwise on the
// screen, as y grows downwards).
const char* const page = R"page(<!DOCTYPE html>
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
const canvas = document.getElementById("table");
const context = canvas.getContext("2d");
const aspect = 4 / 3;
const trailLength = 24;
const logLines = 300;

// Everything tracked, by type, source and session id.
let entities = new Map();
let trails = new Map();
let sources = new Map();  // source id -> name, null for the default source
let frameTimes = [];      // arrival times of the last second's frames, per profile and source
let paused = false;
let pendingLines = [];

function keyOf(e) { return e.type + "/" + (e.source_id || 0) + "/" + e.session_id; }

// Numbers as printf's %g writes them, as in the viewer's event lines.
function g(v) {
  if (v === null || v === undefined) return "nan";
  if (v === 0) return "0";
  const [, exponentText] = v.toExponential(5).split("e");
  const exponent = parseInt(exponentText, 10);
  if (exponent < -4 || exponent >= 6) {
    const mantissa = v.toExponential(5).split("e")[0].replace(/\.?0+$/, "");
    const digits = String(Math.abs(exponent)).padStart(2, "0");
    return mantissa + "e" + (exponent < 0 ? "-" : "+") + digits;
  }
  let text = v.toFixed(Math.max(0, 5 - exponent));
  if (text.includes(".")) text = text.replace(/\.?0+$/, "");
  return text;
}

// The viewer's event line for an event of marovin-log --json.
function eventLine(e) {
  const id = e.type === "object" ? e.symbol_id : e.type === "cursor" ? e.cursor_id : e.blob_id;
  const tag = { object: "obj", cursor: "cur", blob: "blb" }[e.type];
  let line = e.event + " " + tag + " " + id + " (" + e.session_id + ")";
  if (e.event === "del") return line;
  const values = [e.x, e.y];
  if (e.type === "object") {
    values.push(e.angle);
    if (e.event === "set") values.push(e.motion_speed, e.rotation_speed, e.motion_accel, e.rotation_accel);
  } else if (e.type === "cursor") {
    if (e.event === "set") values.push(e.motion_speed, e.motion_accel);
  } else {
    values.push(e.angle, e.width, e.height, e.area);
    if (e.event === "set") values.push(e.motion_speed, e.rotation_speed, e.motion_accel, e.rotation_accel);
  }
  line += " " + values.map(g).join(" ");
  return e.type === "cursor" && e.event === "set" ? line + " " : line;
}

function apply(e, logged) {
  if (e.event === "refresh") return;
  const key = keyOf(e);
  if (e.source !== undefined) sources.set(e.source_id || 0, e.source);
  else if (!sources.has(e.source_id || 0)) sources.set(e.source_id || 0, null);
  if (e.event === "del") {
    entities.delete(key);
    trails.delete(key);
  } else {
    entities.set(key, e);
    if (e.type === "cursor") {
      const trail = trails.get(key) || [];
      trail.push([e.x, e.y]);
      if (trail.length > trailLength) trail.shift();
      trails.set(key, trail);
    }
  }
  if (logged) pendingLines.push(eventLine(e));
}

function handle(message) {
  if (message.message === "state") {
    entities = new Map();
    trails = new Map();
    sources = new Map();
    for (const e of message.events) apply(e, false);
  } else if (message.message === "frame") {
    frameTimes.push([performance.now(), message.profile + "/" + message.source_id]);
    for (const e of message.events) apply(e, true);
  }
}

function tint(sourceId, lightness, saturation) {
  if (sources.size < 2) return null;
  const hue = (sourceId * 137 + 210) % 360;
  return "hsl(" + hue + "," + saturation + "%," + lightness + "%)";
}

function resize() {
  const box = document.getElementById("surface");
  let width = box.clientWidth;
  let height = width / aspect;
  if (height > box.clientHeight) {
    height = box.clientHeight;
    width = height * aspect;
  }
  const scale = window.devicePixelRatio || 1;
  canvas.style.width = Math.floor(width) + "px";
  canvas.style.height = Math.floor(height) + "px";
  canvas.width = Math.floor(width * scale);
  canvas.height = Math.floor(height * scale);
}

function draw() {
  const w = canvas.width, h = canvas.height;
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = "#fff";
  context.fillRect(0, 0, w, h);
  const list = Array.from(entities.values());
  for (const e of list.filter(e => e.type === "blob")) {
    context.fillStyle = tint(e.source_id || 0, 60, 30) || "#808080";
    context.beginPath();
    context.ellipse(e.x * w, e.y * h, Math.max(0, e.width * w / 2), Math.max(0, e.height * h / 2), e.angle, 0, 2 * Math.PI);
    context.fill();
  }
  const radius = h / 40;
  for (const e of list.filter(e => e.type === "cursor")) {
    const colour = tint(e.source_id || 0, 40, 70) || "#1f5fbf";
    const trail = trails.get(keyOf(e)) || [];
    context.strokeStyle = colour;
    context.lineWidth = Math.max(1, h / 240);
    for (let i = 1; i < trail.length; ++i) {
      context.globalAlpha = i / trail.length;
      context.beginPath();
      context.moveTo(trail[i - 1][0] * w, trail[i - 1][1] * h);
      context.lineTo(trail[i][0] * w, trail[i][1] * h);
      context.stroke();
    }
    context.globalAlpha = 1;
    context.beginPath();
    context.arc(e.x * w, e.y * h, radius, 0, 2 * Math.PI);
    context.stroke();
    context.fillStyle = colour;
    context.font = Math.round(h / 40) + "px sans-serif";
    context.fillText(String(e.cursor_id), e.x * w + radius * 1.2, e.y * h - radius * 1.2);
  }
  const half = h / 20;
  for (const e of list.filter(e => e.type === "object")) {
    context.save();
    context.translate(e.x * w, e.y * h);
    context.rotate(e.angle || 0);
    context.fillStyle = tint(e.source_id || 0, 22, 60) || "#000";
    context.fillRect(-half, -half, 2 * half, 2 * half);
    context.fillStyle = "#fff";
    context.font = Math.round(half * 0.6) + "px sans-serif";
    context.textAlign = "center";
    context.textBaseline = "middle";
    context.fillText(String(e.symbol_id), 0, 0);
    context.restore();
  }
}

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
    static const std::string text(page);
    return text;
}
