// Demonstration figures: one canvas per figure, rotated by drag, keys and
// the tools row, zoomed by the wheel, all painted by one animation loop.
import { on } from '../shell/hooks.js';
import { button, clamp } from '../shell/util.js';
import {
  COLOURS,
  START_VIEW,
  VIEW_LIMITS as L,
  advancePhase,
  boneColour,
  drawList,
  figureScale,
  gridLines,
  interpolate,
  jointFill,
  projector,
  wallLines,
} from './figure.js';
import './demo.css';

// Every live demonstration record.
export const demos = new Set();

const reducedMotion = () => Boolean(globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches);
const clampPitch = (v) => clamp(v, L.pitchMin, L.pitchMax);
const clampZoom = (v) => clamp(v, L.zoomMin, L.zoomMax);

// The view is mirrored into data attributes so assistive tooling and tests
// can read it; they change only on user input, never per frame.
function showView(d) {
  const ds = d.canvas.dataset;
  ds.yaw = d.yaw.toFixed(3);
  ds.pitch = d.pitch.toFixed(3);
  ds.zoom = d.zoom.toFixed(3);
  ds.speed = String(d.speed);
  ds.playing = String(d.playing);
  d.refreshTools?.();
  wakeDemos();
}

function setView(d, view) {
  if ('yaw' in view) d.yaw = view.yaw;
  if ('pitch' in view) d.pitch = clampPitch(view.pitch);
  if ('zoom' in view) d.zoom = clampZoom(view.zoom);
  showView(d);
}

export function makeDemo(host, item, tools) {
  for (const d of demos) if (d.host === host) demos.delete(d);
  host.querySelector('canvas')?.remove();

  const canvas = document.createElement('canvas');
  canvas.className = 'democanvas';
  canvas.setAttribute('aria-label', `${item.name} rotatable animated joint figure`);
  canvas.tabIndex = 0;
  host.append(canvas);
  const d = {
    host,
    canvas,
    item,
    ...START_VIEW,
    speed: 1,
    playing: !reducedMotion(),
    phase: 0,
    last: null,
  };
  demos.add(d);

  let drag = null;
  canvas.addEventListener('pointerdown', (e) => {
    drag = { x: e.clientX, y: e.clientY };
    canvas.setPointerCapture?.(e.pointerId);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const dx = e.clientX - drag.x;
    const dy = e.clientY - drag.y;
    drag = { x: e.clientX, y: e.clientY };
    setView(d, { yaw: d.yaw - 0.012 * dx, pitch: d.pitch + 0.009 * dy });
  });
  for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) canvas.addEventListener(type, () => (drag = null));

  canvas.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      setView(d, { zoom: d.zoom * Math.exp(-0.001 * e.deltaY) });
    },
    { passive: false },
  );

  const keys = {
    ArrowLeft: () => ({ yaw: d.yaw + 0.15 }),
    ArrowRight: () => ({ yaw: d.yaw - 0.15 }),
    ArrowUp: () => ({ pitch: d.pitch + 0.1 }),
    ArrowDown: () => ({ pitch: d.pitch - 0.1 }),
    '+': () => ({ zoom: d.zoom + 0.1 }),
    '-': () => ({ zoom: d.zoom - 0.1 }),
  };
  // With Ctrl, Alt or Meta the key is the browser's (Ctrl+"+" and Ctrl+"-"
  // zoom the page); Shift stays ours, as "+" needs it on many keyboards.
  canvas.addEventListener('keydown', (e) => {
    const change = keys[e.key];
    if (!change || e.ctrlKey || e.altKey || e.metaKey) return;
    e.preventDefault();
    setView(d, change());
  });

  if (tools) makeTools(d, tools);
  showView(d);
  return d;
}

function makeTools(d, tools) {
  tools.replaceChildren();
  const tool = (label, click) => {
    const b = button(label, click);
    tools.append(b);
    return b;
  };
  tool('Front', () => setView(d, { yaw: 0, pitch: 0 }));
  tool('Side', () => setView(d, { yaw: Math.PI / 2, pitch: 0 }));
  tool('Back', () => setView(d, { yaw: Math.PI, pitch: 0 }));
  tool('3/4', () => setView(d, { yaw: START_VIEW.yaw, pitch: START_VIEW.pitch }));
  tool('−', () => setView(d, { zoom: d.zoom - 0.15 })).setAttribute('aria-label', 'Zoom out');
  tool('+', () => setView(d, { zoom: d.zoom + 0.15 })).setAttribute('aria-label', 'Zoom in');
  tool('Reset view', () => setView(d, START_VIEW));
  const play = tool('', () => {
    d.playing = !d.playing;
    showView(d);
  });
  const speed = tool('', () => {
    d.speed = d.speed === 1 ? 0.5 : d.speed === 0.5 ? 1.5 : 1;
    showView(d);
  });
  d.refreshTools = () => {
    play.textContent = d.playing ? 'Pause demo' : 'Play demo';
    speed.textContent = `Speed ${d.speed}×`;
  };
}

// Removes one record (the preview drops its figure when it closes).
export function dropDemo(d) {
  if (d) demos.delete(d);
}

// Forgets records whose host has left the document.
export function pruneDemos() {
  for (const d of demos) if (!d.host.isConnected) demos.delete(d);
}

function line(ctx, project, a, b) {
  const p = project(a);
  const q = project(b);
  ctx.moveTo(p[0], p[1]);
  ctx.lineTo(q[0], q[1]);
}

export function paint(d, t) {
  const { host, canvas } = d;
  if (!host.isConnected) {
    demos.delete(d);
    return;
  }
  const box = host.getBoundingClientRect();
  if (!box.width || !box.height) return;
  const cbox = canvas.getBoundingClientRect();
  if (cbox.bottom < 0 || cbox.top > window.innerHeight) return;

  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (!w || !h) return;
  const ratio = Math.min(window.devicePixelRatio || 1, 2);
  const bw = Math.round(w * ratio);
  const bh = Math.round(h * ratio);
  // A paused figure is painted again only when its picture would change:
  // repainting it every frame kept the renderer busy on an idle screen.
  const shown = `${bw} ${bh} ${d.yaw} ${d.pitch} ${d.zoom} ${d.phase}`;
  if (!d.playing && d.shown === shown) {
    d.last = t;
    return;
  }
  d.shown = shown;
  if (canvas.width !== bw || canvas.height !== bh) {
    canvas.width = bw;
    canvas.height = bh;
  }
  const ctx = (d.ctx ??= canvas.getContext('2d'));
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);

  if (d.playing) d.phase = advancePhase(d.phase, d.last === null ? 0 : t - d.last, d.speed, d.item.duration);
  d.last = t;
  const points = interpolate(d.item.frames, d.phase);

  const s = figureScale(w, h, d.zoom, host.id === 'liveDemo');
  const project = projector({ w, h, s, yaw: d.yaw, pitch: d.pitch });

  ctx.lineWidth = 1;
  ctx.lineCap = 'butt';
  ctx.strokeStyle = COLOURS.grid;
  ctx.beginPath();
  for (const [a, b] of gridLines) line(ctx, project, a, b);
  ctx.stroke();

  const walls = wallLines(d.item.wallType);
  if (walls.length) {
    ctx.strokeStyle = COLOURS.wall;
    ctx.beginPath();
    for (const [a, b] of walls) line(ctx, project, a, b);
    ctx.stroke();
  }

  const projected = points.map(project);
  const boneWidth = Math.max(2, 0.028 * s);
  const outline = Math.max(1, 0.012 * s);
  ctx.lineCap = 'round';
  for (const e of drawList(projected)) {
    if (e.kind === 'bone') {
      const p = projected[e.a];
      const q = projected[e.b];
      ctx.strokeStyle = boneColour(e.depth);
      ctx.lineWidth = boneWidth;
      ctx.beginPath();
      ctx.moveTo(p[0], p[1]);
      ctx.lineTo(q[0], q[1]);
      ctx.stroke();
      continue;
    }
    const p = projected[e.i];
    const head = e.i === 0;
    ctx.beginPath();
    ctx.arc(p[0], p[1], Math.max(2, (head ? 0.104 : 0.037) * s), 0, Math.PI * 2);
    ctx.fillStyle = jointFill(e.i, e.depth);
    ctx.fill();
    ctx.lineWidth = outline;
    ctx.strokeStyle = head ? COLOURS.accent : COLOURS.jointOutline;
    ctx.stroke();
    if (head) {
      const [x, y, z] = points[0];
      const nose = project([x, y, z + 0.1]);
      ctx.strokeStyle = COLOURS.accent;
      ctx.beginPath();
      ctx.moveTo(p[0], p[1]);
      ctx.lineTo(nose[0], nose[1]);
      ctx.stroke();
    }
  }
}

// One paint of every record whose host has a size.
export function paintAll(t) {
  for (const d of demos) paint(d, t);
}

// Pose tracking needs frame time while the camera is on: paint less often.
let cameraOn = false;
let lastFrame = -Infinity;

// The loop asks for animation frames only while a figure plays or a paint is
// due: an animation frame asked for on every frame keeps the browser drawing
// the page 60 times a second even when nothing on it moves. With every figure
// paused it looks twice a second for a figure resized or scrolled into view,
// and input on a figure, a resize or a scroll wakes it at once.
const SLEEP_MS = 500;
let frameAsked = false;
let sleeping = null;

function wakeDemos() {
  if (frameAsked) return;
  frameAsked = true;
  clearTimeout(sleeping);
  sleeping = null;
  requestAnimationFrame(animate);
}

export function animate(t) {
  frameAsked = false;
  const due = t - lastFrame >= (cameraOn ? 42 : 33);
  if (due) {
    lastFrame = t;
    paintAll(t);
  }
  if (!due || [...demos].some((d) => d.playing)) wakeDemos();
  else sleeping ??= setTimeout(wakeDemos, SLEEP_MS);
}

export function initDemos() {
  on('camera-changed', ({ on: running }) => (cameraOn = Boolean(running)));
  // A system that starts asking for reduced motion pauses every figure.
  globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').addEventListener?.('change', (e) => {
    if (!e.matches) return;
    for (const d of demos) {
      d.playing = false;
      showView(d);
    }
  });
  // A resize or a scroll may bring a paused figure a new size or into view.
  addEventListener('resize', wakeDemos);
  addEventListener('scroll', wakeDemos, { capture: true, passive: true });
  wakeDemos();
}
