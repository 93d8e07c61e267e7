// The overlay page's document side: the bridge's snapshots (pushed through
// /events, polled from /state while no push channel is open), the cards and
// the canvas. Its rules come from the logic inlined above it.
(() => {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  const key = params.get('key') || '';
  if (params.get('transparent') === '1') {
    document.body.classList.add('transparent');
    // The root element paints the viewport; it must let the stream through too.
    document.documentElement.classList.add('transparent');
  }

  const canvas = $('avatar');
  const ctx = canvas.getContext('2d');
  const state = newState();
  let scale = 1;

  function resize() {
    scale = Math.min(2, window.devicePixelRatio || 1);
    canvas.width = Math.round(innerWidth * scale);
    canvas.height = Math.round(innerHeight * scale);
  }
  addEventListener('resize', resize);
  resize();

  function showCards(snapshot) {
    const t = cardTexts(snapshot);
    $('bpm').textContent = t.bpm;
    $('phase').textContent = t.phase;
    $('exercise').textContent = t.exercise;
    $('reps').textContent = t.reps;
    const queue = $('queue');
    queue.replaceChildren();
    for (const item of t.queue) {
      const entry = document.createElement('div');
      entry.className = 'item';
      entry.textContent = item.name;
      const target = document.createElement('div');
      target.className = 'target';
      target.textContent = item.target;
      entry.append(target);
      queue.append(entry);
    }
    $('nextCard').hidden = t.queue.length === 0;
  }

  function take(snapshot) {
    if (!snapshot || typeof snapshot !== 'object') throw new Error('not a snapshot');
    if (acceptReply(state, snapshot, performance.now())) showCards(snapshot);
  }

  function drop() {
    dropReply(state);
    showCards(null);
  }

  // The push channel: each event is a /state body, sent as it is published
  // and at least once a second. While it delivers, polling pauses; when it
  // fails (an older bridge, too many overlays open), polling takes over and
  // the channel is tried again later.
  let stream = null;
  let streamTriedAt = -Infinity;
  function listen() {
    streamTriedAt = performance.now();
    if (typeof EventSource !== 'function') return;
    const source = new EventSource('/events?key=' + encodeURIComponent(key));
    source.onmessage = (event) => {
      stream = source;
      try {
        take(JSON.parse(event.data));
      } catch {
        drop();
      }
    };
    source.onerror = () => {
      source.close();
      if (stream === source) stream = null;
      streamTriedAt = performance.now();
    };
  }

  async function poll() {
    if (!stream) {
      if (performance.now() - streamTriedAt >= STREAM_RETRY_MS) listen();
      try {
        const reply = await fetch('/state?key=' + encodeURIComponent(key), { cache: 'no-store' });
        if (!reply.ok) throw new Error('status ' + reply.status);
        const snapshot = await reply.json();
        // A reply that crossed the channel's first events would be older.
        if (!stream) take(snapshot);
      } catch {
        if (!stream) drop();
      }
    }
    setTimeout(poll, POLL_DELAY);
  }

  function draw(now) {
    requestAnimationFrame(draw);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    const mode = frameState(state, now);
    $('status').textContent = STATUS_TEXT[mode];
    if (mode === 'waiting' && state.snapshot) {
      state.snapshot = null;
      showCards(null);
    }
    if (mode !== 'drawing') return;

    const snapshot = state.snapshot;
    const pose = blendPose(state.previous, state.lastPose, blendFraction(now, state.poseAt));
    const box = frameBox(innerWidth, innerHeight, snapshot.aspect);
    const { lines, head, dots } = figure(screenPoints(pose, box, snapshot.mirror === true), box);

    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, box.areaW, innerHeight);
    ctx.clip();
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.lineWidth = 1.25 * box.unit;
    ctx.strokeStyle = LINE;
    ctx.beginPath();
    for (const [a, b] of lines) {
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
    }
    ctx.stroke();
    if (head) {
      ctx.beginPath();
      ctx.moveTo(head.neckFrom.x, head.neckFrom.y);
      ctx.lineTo(head.neckTo.x, head.neckTo.y);
      ctx.stroke();
      ctx.strokeStyle = LIME;
      ctx.beginPath();
      ctx.arc(head.centre.x, head.centre.y, head.radius, 0, Math.PI * 2);
      ctx.stroke();
    }
    ctx.fillStyle = LIME;
    for (const d of dots) {
      ctx.beginPath();
      ctx.arc(d.x, d.y, 1.2 * box.unit, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.restore();
  }

  poll();
  requestAnimationFrame(draw);
})();
