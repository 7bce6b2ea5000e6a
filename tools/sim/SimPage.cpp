/*
 * Holds the simulator's browser page and hands it out as one string. Its script connects to
 * /commands and turns presses, drags, wheel movements and keys into JSON commands. The messages
 * that come back go through handle into the shared entities, and tick redraws the surface and the
 * side panel from those on each animation frame. Sending a command changes no entity on the page,
 * so an object moves on the screen once the simulator has reported it. What the page remembers
 * itself is its presses, held touches, selection, armed id and recently sent angles.
 */
#include "tools/sim/SimPage.h"

#include "tools/http/TableScript.h"

namespace {

// The table's style and script go between the parts, each first in its element.
const char* const pageBody = R"page(
  /* The pointer's input is the page's own: no scrolling, zooming or selecting on the surface. */
  #table { touch-action: none; user-select: none; -webkit-user-select: none; cursor: crosshair; }
  #side { flex-basis: 420px; overflow: auto; }
  #palette { display: flex; flex-wrap: wrap; gap: 4px; margin-bottom: 4px; }
  #palette button { min-width: 36px; }
  #palette button.placed { font-weight: bold; }
  #palette button.armed, #place.armed { background: #1f5fbf; color: #fff; }
  #symbol { width: 6em; }
  ul.hint { margin: 0; padding-left: 18px; color: #444; font-size: 12px; }
  input { font: inherit; }
</style>
</head>
<body>
<div id="layout">
  <div id="surface"><canvas id="table" width="640" height="480"></canvas></div>
  <div id="side">
    <div id="status" class="down">connecting</div>
    <div id="destination"></div>
    <h2>Sent</h2>
    <div id="counts">0 objects, 0 cursors, 0 blobs</div>
    <div id="rate">0 frames/s</div>
    <h2>Objects</h2>
    <div id="palette"></div>
    <div><input id="symbol" type="number" min="0" max="65535" value="12" aria-label="symbol id">
      <button id="place" type="button">Place</button></div>
    <h2>Selected</h2>
    <div id="selection">nothing</div>
    <div><button id="remove" type="button" disabled>Remove</button>
      <button id="lift" type="button" disabled>Lift held touches</button></div>
    <h2>How</h2>
    <ul class="hint">
      <li>Pick an id, then press on the surface to place that object; drag it to move it.</li>
      <li>Wheel over an object or blob, or drag its round handle, to turn it; Delete removes it.</li>
      <li>Press and drag on the surface to touch; hold Ctrl (or &#8984;) as you let go to keep the
        touch down, and press on it again to pick it up. Fingers on a touch screen touch too.</li>
      <li>Shift and drag to make a blob; drag its square handle, or Shift and wheel, to size it.</li>
    </ul>
    <h2>Events <button id="pause" type="button">Pause</button></h2>
    <pre id="log"></pre>
  </div>
</div>
<script>
"use strict";
)page";

// Runs in the same script element as the table's script, whose entities and helpers it uses.
// pressAt tries handles, held touches, the armed id, objects, blobs, Shift and a new touch, in
// that order; picking up a held touch sends no "down", as it is still down. Angles are worked out
// in pixels, because 0..1 spans different lengths across and down. turning lets quick wheel
// notches add up: three from 0 send 15, 30 and 45 degrees, where starting each from the reported
// angle could send 15 three times. forgetPresses must run on disconnection, or old touches would
// still be dragged.
const char* const pageEnd = R"page(
const canvas = document.getElementById("table");
const context = canvas.getContext("2d");
const recentLength = 8;
const notch = Math.PI / 12;   // what a wheel notch of 100 pixels turns
const handleRadius = 9;       // CSS pixels
const turnAhead = 1000;       // ms for which a turn sent counts ahead of what came back

let aspect = 4 / 3;
let socket = null;
let recent = [0, 1, 2, 3, 4, 5];
let armed = null;             // the symbol id the next press places
let selected = null;          // {type: "object" or "blob", id}
const presses = new Map();    // pointer id -> what its press does
const held = new Map();       // this page's touches held down: touch id -> [x, y]
let nextTouch = 0;
const turning = new Map();    // "object/12" -> {angle, at}: turns sent, not yet back
let shownPalette = "";

function send(command) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(command));
}

function clamp(v) { return Math.min(1, Math.max(0, v)); }
function modTurn(a) { const t = 2 * Math.PI; return ((a % t) + t) % t; }
function degrees(a) { return Math.round(modTurn(a) * 180 / Math.PI) + "\u00b0"; }

function objectOf(symbol) {
  for (const e of entities.values()) if (e.type === "object" && e.symbol_id === symbol) return e;
  return null;
}
function blobOf(id) {
  for (const e of entities.values()) if (e.type === "blob" && e.blob_id === id) return e;
  return null;
}
function selectedEntity() {
  if (!selected) return null;
  return selected.type === "object" ? objectOf(selected.id) : blobOf(selected.id);
}

// The angle to turn from: the last one sent while it may not be back yet.
function angleOf(e) {
  const key = e.type + "/" + (e.type === "object" ? e.symbol_id : e.blob_id);
  const ahead = turning.get(key);
  return ahead && performance.now() - ahead.at < turnAhead ? ahead.angle : e.angle;
}
function turn(e, angle) {
  angle = modTurn(angle);
  const key = e.type + "/" + (e.type === "object" ? e.symbol_id : e.blob_id);
  turning.set(key, { angle, at: performance.now() });
  if (e.type === "object") send({ command: "turn", symbol: e.symbol_id, angle });
  else send({ command: "turn", blob: e.blob_id, angle });
}

function handle(message) {
  if (message.message === "simulator") {
    aspect = message.aspect_width / message.aspect_height;
    document.getElementById("destination").textContent = "sending TUIO " +
      (message.tuio_version === "2.0" ? "2.0 " : "") + "to " + message.to + " at up to " +
      message.fps + " frames/s" + (message.source === null ? "" : " as " + message.source);
    resize();
  } else if (message.message === "state") {
    applyState(message);
  } else if (message.message === "frame") {
    applyFrame(message);
    for (const e of message.events)
      if (e.event === "del" && selected && selected.type === e.type &&
          selected.id === (e.type === "object" ? e.symbol_id : e.blob_id)) selected = null;
  }
}

// ---- the surface under the pointer ----

function surfacePoint(event) {
  const r = canvas.getBoundingClientRect();
  return { x: (event.clientX - r.left) / r.width, y: (event.clientY - r.top) / r.height, w: r.width, h: r.height };
}

// Into an entity's own frame, in CSS pixels.
function local(p, e) {
  const dx = (p.x - e.x) * p.w, dy = (p.y - e.y) * p.h;
  const c = Math.cos(e.angle || 0), s = Math.sin(e.angle || 0);
  return [dx * c + dy * s, -dx * s + dy * c];
}
function fromLocal(e, u, v, w, h) {
  const c = Math.cos(e.angle || 0), s = Math.sin(e.angle || 0);
  return [e.x * w + u * c - v * s, e.y * h + u * s + v * c];
}

function objectAt(p) {
  const half = p.h / 20;
  const list = [...entities.values()].filter(e => e.type === "object").reverse();
  return list.find(e => { const [u, v] = local(p, e); return Math.abs(u) <= half && Math.abs(v) <= half; }) || null;
}
function blobAt(p) {
  const list = [...entities.values()].filter(e => e.type === "blob").reverse();
  return list.find(e => {
    const [u, v] = local(p, e);
    const a = Math.max(4, e.width * p.w / 2), b = Math.max(4, e.height * p.h / 2);
    return (u * u) / (a * a) + (v * v) / (b * b) <= 1;
  }) || null;
}
function heldAt(p) {
  for (const [touch, at] of held)
    if (Math.hypot((at[0] - p.x) * p.w, (at[1] - p.y) * p.h) <= p.h / 40 + 4) return touch;
  return null;
}

// The selected entity's handles, in CSS pixels: a round one to turn, for a
// blob also a square one to size.
function handlesOf(e, w, h) {
  if (e.type === "object") return { turn: fromLocal(e, h / 20 * 1.7, 0, w, h) };
  const u = e.width * w / 2, v = e.height * h / 2;
  return { turn: fromLocal(e, u + 16, 0, w, h), size: fromLocal(e, u, v, w, h) };
}
function handleAt(p) {
  const e = selectedEntity();
  if (!e) return null;
  const handles = handlesOf(e, p.w, p.h);
  const near = at => at && Math.hypot(at[0] - p.x * p.w, at[1] - p.y * p.h) <= handleRadius;
  if (near(handles.turn)) return { kind: "turn", entity: e };
  if (near(handles.size)) return { kind: "size", entity: e };
  return null;
}

function freeBlobId() {
  const used = new Set([...entities.values()].filter(e => e.type === "blob").map(e => e.blob_id));
  for (const press of presses.values()) if (press.kind === "make") used.add(press.id);
  let id = 0;
  while (used.has(id)) ++id;
  return id;
}

// ---- what a press does ----

function select(type, id) { selected = { type, id }; }

function pressAt(p, event) {
  const onHandle = handleAt(p);
  if (onHandle) return onHandle;
  const pickedUp = heldAt(p);
  if (pickedUp !== null) {
    held.delete(pickedUp);
    return { kind: "touch", touch: pickedUp, x: p.x, y: p.y };
  }
  if (armed !== null) {
    const symbol = armed;
    send({ command: "add", symbol, x: clamp(p.x), y: clamp(p.y), angle: 0 });
    select("object", symbol);
    arm(null);
    return { kind: "object", id: symbol, dx: 0, dy: 0 };
  }
  const object = objectAt(p);
  if (object) {
    select("object", object.symbol_id);
    return { kind: "object", id: object.symbol_id, dx: object.x - p.x, dy: object.y - p.y };
  }
  const blob = blobAt(p);
  if (blob) {
    select("blob", blob.blob_id);
    return { kind: "blob", id: blob.blob_id, dx: blob.x - p.x, dy: blob.y - p.y };
  }
  if (event.shiftKey) {
    const id = freeBlobId();
    send({ command: "blob", blob: id, x: clamp(p.x), y: clamp(p.y), angle: 0, width: 0.02, height: 0.02 });
    select("blob", id);
    return { kind: "make", id, x0: clamp(p.x), y0: clamp(p.y) };
  }
  const touch = nextTouch++;
  send({ command: "down", touch, x: clamp(p.x), y: clamp(p.y) });
  return { kind: "touch", touch, x: clamp(p.x), y: clamp(p.y) };
}

function drag(press, p) {
  switch (press.kind) {
    case "touch":
      press.x = clamp(p.x);
      press.y = clamp(p.y);
      return send({ command: "move", touch: press.touch, x: press.x, y: press.y });
    case "object":
      return send({ command: "move", symbol: press.id, x: clamp(p.x + press.dx), y: clamp(p.y + press.dy) });
    case "blob":
      return send({ command: "move", blob: press.id, x: clamp(p.x + press.dx), y: clamp(p.y + press.dy) });
    case "make":
      return send({ command: "blob", blob: press.id, x: press.x0, y: press.y0, angle: 0,
                    width: Math.max(0.01, 2 * Math.abs(p.x - press.x0)),
                    height: Math.max(0.01, 2 * Math.abs(p.y - press.y0)) });
    case "turn": {
      const e = press.entity;
      return turn(e, Math.atan2((p.y - e.y) * p.h, (p.x - e.x) * p.w));
    }
    case "size": {
      const e = blobOf(press.entity.blob_id) || press.entity;
      const [u, v] = local(p, e);
      return send({ command: "blob", blob: e.blob_id, x: e.x, y: e.y, angle: angleOf(e),
                    width: Math.max(0.01, 2 * Math.abs(u) / p.w), height: Math.max(0.01, 2 * Math.abs(v) / p.h) });
    }
  }
}

function release(event, cancelled) {
  const press = presses.get(event.pointerId);
  if (!press) return;
  presses.delete(event.pointerId);
  if (press.kind !== "touch") return;
  if (!cancelled && (event.ctrlKey || event.metaKey)) held.set(press.touch, [press.x, press.y]);
  else send({ command: "up", touch: press.touch });
}

canvas.addEventListener("pointerdown", event => {
  if (event.pointerType === "mouse" && event.button !== 0) return;
  event.preventDefault();
  canvas.setPointerCapture(event.pointerId);
  presses.set(event.pointerId, pressAt(surfacePoint(event), event));
});
canvas.addEventListener("pointermove", event => {
  const press = presses.get(event.pointerId);
  if (press) drag(press, surfacePoint(event));
});
canvas.addEventListener("pointerup", event => release(event, false));
canvas.addEventListener("pointercancel", event => release(event, true));
canvas.addEventListener("contextmenu", event => event.preventDefault());

canvas.addEventListener("wheel", event => {
  event.preventDefault();
  const p = surfacePoint(event);
  const e = objectAt(p) || blobAt(p);
  if (!e) return;
  // Lines and pages in pixels; Shift turns a vertical wheel sideways in some browsers.
  const unit = event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 800 : 1;
  const pixels = (event.deltaY || event.deltaX) * unit;
  if (e.type === "blob" && event.shiftKey) {
    const scale = Math.exp(-pixels / 500);
    return send({ command: "blob", blob: e.blob_id, x: e.x, y: e.y, angle: angleOf(e),
                  width: clamp(Math.max(0.01, e.width * scale)), height: clamp(Math.max(0.01, e.height * scale)) });
  }
  turn(e, angleOf(e) + pixels / 100 * notch);
}, { passive: false });

function removeSelected() {
  const e = selectedEntity();
  if (!e) return;
  if (e.type === "object") send({ command: "remove", symbol: e.symbol_id });
  else send({ command: "remove", blob: e.blob_id });
  selected = null;
}
function liftHeld() {
  for (const touch of held.keys()) send({ command: "up", touch });
  held.clear();
}
window.addEventListener("keydown", event => {
  if (event.target.tagName === "INPUT") return;
  if (event.key === "Delete" || event.key === "Backspace") removeSelected();
  else if (event.key === "Escape") { arm(null); liftHeld(); }
});

// ---- the palette ----

function arm(symbol) {
  armed = symbol;
  if (symbol !== null) recent = [symbol, ...recent.filter(id => id !== symbol)].slice(0, recentLength);
}
function armField() {
  const value = Number(document.getElementById("symbol").value);
  if (Number.isInteger(value) && value >= 0 && value <= 65535) arm(armed === value ? null : value);
}
document.getElementById("place").onclick = armField;
document.getElementById("symbol").addEventListener("keydown", event => { if (event.key === "Enter") armField(); });
document.getElementById("remove").onclick = removeSelected;
document.getElementById("lift").onclick = liftHeld;
pauseWith(document.getElementById("pause"));

function showPalette() {
  const placed = new Set([...entities.values()].filter(e => e.type === "object").map(e => e.symbol_id));
  const signature = recent.join(",") + "/" + armed + "/" + [...placed].join(",");
  if (signature === shownPalette) return;
  shownPalette = signature;
  const palette = document.getElementById("palette");
  palette.textContent = "";
  for (const id of recent) {
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = String(id);
    button.dataset.symbol = String(id);
    if (placed.has(id)) button.className = "placed";
    if (armed === id) button.className = "armed";
    button.onclick = () => arm(armed === id ? null : id);
    palette.append(button);
  }
  document.getElementById("place").className = armed !== null && !recent.includes(armed) ? "armed" : "";
}

// ---- drawing ----

function resize() { fitCanvas(canvas, document.getElementById("surface"), aspect); }

function arrow(x, y, dx, dy) {
  if (Math.hypot(dx, dy) < 2) return;
  context.beginPath();
  context.moveTo(x, y);
  context.lineTo(x + dx, y + dy);
  const a = Math.atan2(dy, dx);
  context.lineTo(x + dx - 6 * Math.cos(a - 0.4), y + dy - 6 * Math.sin(a - 0.4));
  context.moveTo(x + dx, y + dy);
  context.lineTo(x + dx - 6 * Math.cos(a + 0.4), y + dy - 6 * Math.sin(a + 0.4));
  context.stroke();
}

// What goes out, on the surface: ids, angles and motion (an arrow for where
// each entity would be in a quarter of a second), held touches and the
// selection's handles.
function drawOverlay(w, h) {
  const scale = canvas.width / canvas.getBoundingClientRect().width || 1;
  context.setTransform(scale, 0, 0, scale, 0, 0);
  w /= scale;
  h /= scale;
  context.font = "11px sans-serif";
  context.textAlign = "center";
  context.textBaseline = "top";
  context.lineWidth = 1.5;
  for (const e of entities.values()) {
    const x = e.x * w, y = e.y * h;
    context.strokeStyle = "#c03020";
    arrow(x, y, (e.x_speed || 0) * w / 4, (e.y_speed || 0) * h / 4);
    context.fillStyle = "#333";
    let label = null, below = h / 40 + 4;
    if (e.type === "object") {
      label = "id " + e.symbol_id + "  " + degrees(e.angle);
      below = h / 20 * 1.45;
    } else if (e.type === "blob") {
      label = "blob " + e.blob_id + "  " + degrees(e.angle);
      // How far the turned ellipse reaches down.
      const a = e.width * w / 2, b = e.height * h / 2;
      below = Math.hypot(a * Math.sin(e.angle || 0), b * Math.cos(e.angle || 0)) + 4;
    } else {
      label = "cursor " + e.cursor_id;
    }
    if (e.motion_speed) label += "  " + e.motion_speed.toFixed(2) + "/s";
    if (e.rotation_speed) label += "  " + e.rotation_speed.toFixed(2) + " turns/s";
    context.fillText(label, x, y + below);
  }
  context.strokeStyle = "#1f5fbf";
  context.setLineDash([3, 3]);
  for (const [, at] of held) {
    context.beginPath();
    context.arc(at[0] * w, at[1] * h, h / 40 + 5, 0, 2 * Math.PI);
    context.stroke();
  }
  context.setLineDash([]);
  const e = selectedEntity();
  if (e) {
    const handles = handlesOf(e, w, h);
    context.strokeStyle = "#1f5fbf";
    context.fillStyle = "#fff";
    context.beginPath();
    context.moveTo(e.x * w, e.y * h);
    context.lineTo(handles.turn[0], handles.turn[1]);
    context.stroke();
    context.beginPath();
    context.arc(handles.turn[0], handles.turn[1], handleRadius - 3, 0, 2 * Math.PI);
    context.fill();
    context.stroke();
    if (handles.size) {
      context.fillRect(handles.size[0] - 5, handles.size[1] - 5, 10, 10);
      context.strokeRect(handles.size[0] - 5, handles.size[1] - 5, 10, 10);
    }
  }
  if (armed !== null) {
    context.fillStyle = "#1f5fbf";
    context.textAlign = "left";
    context.fillText("press to place object " + armed, 8, 8);
  }
}

function showSide() {
  showCounts();
  const e = selectedEntity();
  document.getElementById("selection").textContent = !e ? "nothing" : e.type === "object"
    ? "object " + e.symbol_id + " (session " + e.session_id + ") at " + g(e.x) + ", " + g(e.y) + ", " + degrees(e.angle)
    : "blob " + e.blob_id + " (session " + e.session_id + ") at " + g(e.x) + ", " + g(e.y) + ", " + degrees(e.angle) +
      ", " + g(e.width) + " by " + g(e.height);
  document.getElementById("remove").disabled = !e;
  document.getElementById("lift").disabled = held.size === 0;
  showPalette();
  showLog();
}

function tick() {
  drawTable(context, canvas.width, canvas.height);
  drawOverlay(canvas.width, canvas.height);
  showSide();
  requestAnimationFrame(tick);
}

// The simulator lifted this page's touches when its connection went.
function forgetPresses() {
  presses.clear();
  held.clear();
}

window.addEventListener("resize", resize);
resize();
keepConnected("/commands", handle, opened => { socket = opened; }, forgetPresses);
requestAnimationFrame(tick);
</script>
</body>
</html>
)page";

}  // namespace

// Builds the page on the first call and gives later calls the same string. Initialising a local
// static is thread-safe in C++, so simultaneous first calls still build it once.
const std::string& simPage() {
    // The order is part of the markup. pageBody begins inside the style element, after the table's
    // style, closes it, and ends with a script element just opened. "use strict" has to stay the
    // first statement there to take effect, and it then covers the table's script and pageEnd
    // alike. Those two share one scope: a const or let of the same name in both would be a syntax
    // error and stop the whole script. pageEnd comes last because it uses the table's functions as
    // it loads and closes the elements still open.
    static const std::string text(tablePageHead("Marovin simulator") + tableStyle() + pageBody + tableScript() + pageEnd);
    // The reference stays good until the program's statics are destroyed at exit, so a caller may
    // hold it without copying the page.
    return text;
}
