/*
 * Holds the script and style that table pages share as text, and hands them out for a page to
 * assemble. In the browser, messages go through applyState or applyFrame into maps keyed by type,
 * source and session, and drawTable, showCounts and showLog later read those maps and the pending
 * lines. Taking in and showing are separate, so a page may draw less often than messages arrive. A
 * state message empties the maps before its events are applied, which is how a client that missed
 * frames gets right again; it adds no log lines, and trails restart from one point.
 */
#include "tools/http/TableScript.h"

namespace {

// The drawing follows the viewer's: objects as black squares a tenth of the
// surface's height on a side, turned by their angle (clockwise on the screen,
// as y grows downwards).
const char* const script = R"script(
// Everything tracked, by type, source and session id.
let entities = new Map();
let trails = new Map();
let sources = new Map();  // source id -> name, null for the default source
let shownSource = null;   // the only source drawn; null draws every source
const trailLength = 24;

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

// Takes in an add, set or del event; false for a refresh, which changes nothing.
function applyEvent(e) {
  if (e.event === "refresh") return false;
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
  return true;
}

// A state message in place of everything known.
function applyState(message) {
  entities = new Map();
  trails = new Map();
  sources = new Map();
  for (const e of message.events) applyEvent(e);
}

function tint(sourceId, lightness, saturation) {
  if (sources.size < 2) return null;
  const hue = (sourceId * 137 + 210) % 360;
  return "hsl(" + hue + "," + saturation + "%," + lightness + "%)";
}

// The canvas as large as the box allows at the aspect (width / height), in
// CSS pixels, with a backing store of the screen's pixels.
function fitCanvas(canvas, box, aspect) {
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

// What the side of a page shows: the counts, the frames of the last second
// and the viewer's event lines, in the elements "counts", "rate" and "log".
const logLines = 300;
let frameTimes = [];  // arrival times of the last second's frames, per profile and source
let paused = false;   // the log pane stands still
let pendingLines = [];

// Takes in a frame message, its event lines waiting for the log pane.
function applyFrame(message) {
  frameTimes.push([performance.now(), message.profile + "/" + message.source_id]);
  for (const e of message.events) if (applyEvent(e)) pendingLines.push(eventLine(e));
}

function showCounts() {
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
}

function showLog() {
  if (!paused && pendingLines.length) {
    const log = document.getElementById("log");
    const lines = (log.textContent ? log.textContent.split("\n") : []).concat(pendingLines);
    log.textContent = lines.slice(-logLines).join("\n");
    log.scrollTop = log.scrollHeight;
  }
  pendingLines = pendingLines.length > logLines ? pendingLines.slice(-logLines) : (paused ? pendingLines : []);
}

// The button that holds the log pane still and lets it go on.
function pauseWith(button) {
  button.onclick = () => {
    paused = !paused;
    button.textContent = paused ? "Resume" : "Pause";
  };
}

// A WebSocket to the page's own server at the path, said in the element
// "status", and opened again a second after it closes. onSocket gets each
// new socket, onClose is called when one closes.
function keepConnected(path, onMessage, onSocket, onClose) {
  const status = document.getElementById("status");
  const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + path);
  socket.onopen = () => { status.textContent = "connected"; status.className = ""; };
  socket.onmessage = event => onMessage(JSON.parse(event.data));
  socket.onclose = () => {
    if (onClose) onClose();
    status.textContent = "reconnecting";
    status.className = "down";
    setTimeout(() => keepConnected(path, onMessage, onSocket, onClose), 1000);
  };
  if (onSocket) onSocket(socket);
}

function drawTable(context, w, h) {
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = "#fff";
  context.fillRect(0, 0, w, h);
  const list = Array.from(entities.values()).filter(e => shownSource === null || (e.source_id || 0) === shownSource);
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
)script";

// A surface beside a side pane of headings, a status line and an event log.
const char* const style = R"style(
  html, body { margin: 0; height: 100%; font: 13px/1.4 sans-serif; background: #e8e8e8; color: #222; }
  #layout { display: flex; gap: 12px; padding: 12px; box-sizing: border-box; height: 100%; }
  #surface { flex: 1 1 0; display: flex; align-items: flex-start; justify-content: center; min-width: 0; }
  #table { background: #fff; box-shadow: 0 0 0 1px #999; }
  #side { flex: 0 1 460px; display: flex; flex-direction: column; min-width: 240px; }
  #side h2 { font-size: 13px; margin: 10px 0 4px; }
  #status.down { color: #a00; }
  #log { flex: 1; overflow: auto; background: #fff; margin: 0; padding: 4px; font: 11px/1.3 monospace;
         white-space: pre; box-shadow: 0 0 0 1px #999; min-height: 80px; }
  button { font: inherit; }
)style";

}  // namespace

// The result stops inside an open style element within an open head, so the caller appends its
// rules, then closes both and writes the body. The doctype keeps browsers out of quirks mode, in
// which the percentage heights of the layout are worked out differently. The charset stands ahead
// of the title because the parser has to know the encoding before it meets text that may not be
// ASCII. The title is inserted as it stands, without escaping, so it is HTML text.
std::string tablePageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title + "</title>\n<style>";
}

// The layout and the script depend on each other. fitCanvas measures the box around the canvas,
// and min-width: 0 lets that box shrink below the canvas's present width; without it a narrowed
// window would leave the old size in place. align-items: flex-start keeps the canvas from being
// stretched out of its aspect. The log needs overflow: auto for showLog's scrolling to the end to
// work, and white-space: pre to keep each event on its own line.
const std::string& tableStyle() {
    // Built from the literal on the first call and kept until the program ends, so the returned
    // reference stays valid between calls. The language makes this initialisation happen once even
    // when threads call together. The text must not contain a closing style tag, which would end
    // the element early.
    static const std::string text(style);
    return text;
}

// A page calls fitCanvas before drawTable, because setting a canvas's size clears it, and passes
// the canvas's own pixel size as w and h. Positions are fractions of the surface: at h = 600 an
// object is a 60-pixel square and a cursor a circle of radius 15. showCounts must run regularly,
// as it alone discards frame times older than a second, and showLog likewise trims the pending
// lines. The rate is that of the busiest stream: 60 and 30 frames show as 60. Page code cannot
// declare the script's let and const names again; that is a syntax error.
const std::string& tableScript() {
    // The raw literal passes backslashes through untouched, so the regular expressions and "\n"
    // reach the browser as written; in an ordinary literal each would need doubling. Neither the
    // literal's own end mark nor a closing script tag may appear in the text, even in a JavaScript
    // comment, as the first ends the C++ string and the second the HTML element.
    static const std::string text(script);
    return text;
}
