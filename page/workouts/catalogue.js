// The fixed routine: 22 exercises and stretches in four stages, each with the
// key poses of its demonstration. Exercise names are keys for the whole
// studio (plans, sessions, history, counting, learned motions): never change
// them. Targets are stored per catalogue position, so order matters too.
//
// A pose is 16 points [x, y, z]: y up with the floor at 0, z forward (the
// figure faces +z), x sideways. Joint order: 0 head, 1 neck, 2/3 shoulders,
// 4/5 elbows, 6/7 wrists, 8/9 hips, 10/11 knees, 12/13 ankles, 14/15 toes;
// of each pair the first is on the -x side (the figure's right).

const JOINTS = 16;

// Builds a pose from nine entries: head and neck are points, the others
// pairs [w, y, z] standing for (-w, y, z) then (w, y, z).
function pose(head, neck, shoulders, elbows, wrists, hips, knees, ankles, toes) {
  const points = [head, neck];
  for (const [w, y, z] of [shoulders, elbows, wrists, hips, knees, ankles, toes]) {
    points.push([-w, y, z], [w, y, z]);
  }
  return freeze(points);
}

function freeze(points) {
  return Object.freeze(points.map((p) => Object.freeze([...p])));
}

// A copy of base with the joints named by index replaced.
export function changed(base, overrides) {
  const points = base.map((p) => [...p]);
  for (const [index, point] of Object.entries(overrides)) points[Number(index)] = point;
  return freeze(points);
}

const shifted = (base, dy) => freeze(base.map(([x, y, z]) => [x, y + dy, z]));

// Overrides for a symmetric pair written as ±w.
const pair = (left, [w, y, z]) => ({ [left]: [-w, y, z], [left + 1]: [w, y, z] });

export const standing = pose([0, 1.75, 0], [0, 1.54, 0], [0.2, 1.48, 0], [0.24, 1.18, 0], [0.24, 0.91, 0], [0.135, 0.98, 0], [0.135, 0.53, 0], [0.135, 0.08, 0], [0.135, 0.025, 0.17]);
export const squatLow = pose([0, 1.3, 0.12], [0, 1.1, 0.05], [0.2, 1.04, 0.01], [0.21, 1.02, 0.29], [0.21, 1.02, 0.55], [0.16, 0.57, -0.24], [0.19, 0.49, 0.2], [0.2, 0.08, 0], [0.2, 0.025, 0.18]);
export const jack = pose([0, 1.81, 0], [0, 1.6, 0], [0.2, 1.54, 0], [0.32, 1.79, 0], [0.13, 2.04, 0], [0.135, 1.04, 0], [0.32, 0.63, 0], [0.51, 0.11, 0], [0.51, 0.045, 0.17]);
export const plank = pose([0, 0.7, 0.78], [0, 0.62, 0.6], [0.2, 0.59, 0.51], [0.22, 0.34, 0.53], [0.22, 0.07, 0.56], [0.135, 0.44, -0.05], [0.13, 0.26, -0.46], [0.13, 0.12, -0.86], [0.13, 0.025, -0.74]);
export const pushLow = pose([0, 0.29, 0.85], [0, 0.23, 0.65], [0.2, 0.21, 0.56], [0.35, 0.22, 0.3], [0.22, 0.07, 0.56], [0.135, 0.15, 0], [0.13, 0.13, -0.43], [0.13, 0.12, -0.86], [0.13, 0.025, -0.74]);
export const crouch = pose([0, 0.94, 0.32], [0, 0.76, 0.29], [0.2, 0.71, 0.29], [0.21, 0.4, 0.42], [0.22, 0.07, 0.56], [0.15, 0.52, -0.2], [0.2, 0.4, 0.22], [0.18, 0.08, -0.02], [0.18, 0.025, 0.15]);
export const pikeTop = pose([0, 0.74, 0.57], [0, 0.84, 0.41], [0.2, 0.87, 0.32], [0.21, 0.46, 0.48], [0.22, 0.07, 0.65], [0.14, 1.18, -0.17], [0.13, 0.65, -0.46], [0.13, 0.08, -0.76], [0.13, 0.025, -0.59]);
export const pikeLow = pose([0, 0.18, 0.76], [0, 0.35, 0.59], [0.2, 0.44, 0.49], [0.34, 0.32, 0.31], [0.22, 0.07, 0.65], [0.14, 1.04, -0.17], [0.13, 0.59, -0.46], [0.13, 0.08, -0.76], [0.13, 0.025, -0.59]);
export const sitLow = pose([0, 0.13, -0.79], [0, 0.12, -0.59], [0.2, 0.13, -0.5], [0.23, 0.31, -0.46], [0.17, 0.35, -0.65], [0.14, 0.1, 0.04], [0.15, 0.49, 0.4], [0.16, 0.08, 0.71], [0.16, 0.025, 0.87]);
export const sitHigh = pose([0, 0.98, 0.04], [0, 0.77, 0.02], [0.2, 0.7, 0.01], [0.26, 0.6, 0.17], [0.15, 0.87, 0.09], [0.14, 0.1, 0.04], [0.15, 0.49, 0.4], [0.16, 0.08, 0.71], [0.16, 0.025, 0.87]);
export const wall = pose([0, 1.34, -0.12], [0, 1.13, -0.12], [0.2, 1.08, -0.12], [0.22, 0.92, 0.12], [0.22, 0.85, 0.38], [0.15, 0.59, -0.12], [0.18, 0.52, 0.34], [0.18, 0.08, 0.36], [0.18, 0.025, 0.53]);
export const forePlank = pose([0, 0.47, 0.79], [0, 0.4, 0.59], [0.2, 0.4, 0.51], [0.21, 0.08, 0.51], [0.21, 0.07, 0.79], [0.14, 0.29, -0.04], [0.13, 0.21, -0.46], [0.13, 0.12, -0.86], [0.13, 0.025, -0.74]);
export const flutterBase = pose([0, 0.15, -0.78], [0, 0.12, -0.59], [0.2, 0.12, -0.51], [0.23, 0.07, -0.23], [0.19, 0.06, 0.04], [0.14, 0.1, 0.04], [0.14, 0.17, 0.46], [0.14, 0.2, 0.89], [0.14, 0.2, 1.03]);

export const squatTop = changed(standing, { ...pair(4, [0.21, 1.28, 0.22]), ...pair(6, [0.21, 1.27, 0.49]) });
export const diamondTop = changed(plank, { ...pair(4, [0.13, 0.34, 0.5]), ...pair(6, [0.035, 0.07, 0.48]) });
export const diamondLow = changed(pushLow, { ...pair(4, [0.26, 0.2, 0.27]), ...pair(6, [0.035, 0.07, 0.48]) });
export const jump = changed(shifted(standing, 0.17), { ...pair(4, [0.2, 1.89, 0.01]), ...pair(6, [0.16, 2.15, 0.02]) });
export const guard = changed(standing, {
  ...pair(4, [0.23, 1.26, 0.19]),
  ...pair(6, [0.13, 1.57, 0.26]),
  12: [-0.18, 0.08, 0.12],
  13: [0.18, 0.08, -0.18],
  14: [-0.18, 0.025, 0.29],
  15: [0.18, 0.025, -0.01],
});
export const chest = changed(standing, { ...pair(4, [0.43, 1.46, -0.11]), ...pair(6, [0.66, 1.49, -0.18]) });

// Generators take a side s (-1 or +1). The "side" joints are those of side s
// (the -x index of a pair for s = -1, the +x index for s = +1).
const on = (s, left) => (s < 0 ? left : left + 1);
const SHOULDER = 2, ELBOW = 4, WRIST = 6, KNEE = 10, ANKLE = 12, TOE = 14;

// Overrides for the joints of side s, as rows [joint, x, y, z] whose x is
// multiplied by s (so a positive x lies on that side).
const onSide = (s, rows) => Object.fromEntries(rows.map(([joint, x, y, z]) => [on(s, joint), [x * s, y, z]]));

export const highKnee = (s) =>
  changed(standing, {
    ...onSide(s, [[KNEE, 0.14, 1.0, 0.44], [ANKLE, 0.14, 0.57, 0.43], [TOE, 0.14, 0.52, 0.59], [ELBOW, 0.23, 1.21, -0.15], [WRIST, 0.23, 1.38, 0.04]]),
    ...onSide(-s, [[ELBOW, 0.23, 1.3, 0.2], [WRIST, 0.23, 1.49, 0.37]]),
  });

export const climber = (s) =>
  changed(plank, onSide(s, [[KNEE, 0.13, 0.29, 0.36], [ANKLE, 0.13, 0.13, -0.02], [TOE, 0.13, 0.03, 0.1]]));

// Both knees bend: the back one comes down towards the floor.
export const lunge = (s) =>
  changed(shifted(standing, -0.37), {
    ...onSide(s, [[KNEE, 0.14, 0.17, -0.1], [ANKLE, 0.14, 0.1, -0.54], [TOE, 0.14, 0.025, -0.4]]),
    ...onSide(-s, [[KNEE, 0.14, 0.49, 0.42], [ANKLE, 0.14, 0.08, 0.4], [TOE, 0.14, 0.025, 0.57]]),
  });

export const flutter = (s) =>
  changed(flutterBase, onSide(s, [[KNEE, 0.14, 0.36, 0.43], [ANKLE, 0.14, 0.59, 0.79], [TOE, 0.14, 0.66, 0.93]]));

export const punch = (s) =>
  changed(guard, onSide(s, [[SHOULDER, 0.16, 1.48, 0.1], [ELBOW, 0.1, 1.47, 0.39], [WRIST, 0.05, 1.46, 0.68]]));

export const shoulder = (s) =>
  changed(standing, {
    ...onSide(s, [[ELBOW, -0.07, 1.43, 0.27], [WRIST, -0.33, 1.43, 0.3]]),
    ...onSide(-s, [[ELBOW, 0.25, 1.2, 0.3], [WRIST, 0.05, 1.43, 0.28]]),
  });

export const quad = (s) =>
  changed(standing, onSide(s, [[KNEE, 0.135, 0.55, -0.03], [ANKLE, 0.135, 0.85, -0.36], [TOE, 0.135, 0.91, -0.43], [ELBOW, 0.23, 1.23, -0.13], [WRIST, 0.14, 0.85, -0.35]]));

export const ham = (s) =>
  changed(standing, {
    0: [0, 1.39, 0.54],
    1: [0, 1.24, 0.36],
    ...pair(SHOULDER, [0.2, 1.19, 0.32]),
    ...pair(ELBOW, [0.22, 0.98, 0.49]),
    ...pair(WRIST, [0.17, 0.78, 0.6]),
    ...pair(8, [0.135, 0.91, -0.12]),
    ...onSide(s, [[KNEE, 0.14, 0.5, 0.28], [ANKLE, 0.14, 0.08, 0.61], [TOE, 0.14, 0.09, 0.75]]),
    ...onSide(-s, [[KNEE, 0.14, 0.48, -0.03], [ANKLE, 0.14, 0.08, -0.12], [TOE, 0.14, 0.025, 0.05]]),
  });

export const calf = (s) =>
  changed(standing, {
    0: [0, 1.66, 0.42],
    1: [0, 1.46, 0.33],
    ...pair(SHOULDER, [0.2, 1.4, 0.3]),
    ...pair(ELBOW, [0.22, 1.26, 0.56]),
    ...pair(WRIST, [0.22, 1.29, 0.83]),
    ...pair(8, [0.135, 0.93, 0.02]),
    ...onSide(s, [[KNEE, 0.14, 0.5, -0.3], [ANKLE, 0.14, 0.08, -0.6], [TOE, 0.14, 0.025, -0.43]]),
    ...onSide(-s, [[KNEE, 0.14, 0.47, 0.34], [ANKLE, 0.14, 0.08, 0.34], [TOE, 0.14, 0.025, 0.51]]),
  });

// Both arms straight out sideways at shoulder height, circling by angle a.
export function circleArms(a) {
  const overrides = {};
  for (const s of [-1, 1]) {
    overrides[on(s, ELBOW)] = [0.47 * s, 1.48 + 0.075 * Math.sin(a), 0.075 * Math.cos(a)];
    overrides[on(s, WRIST)] = [0.74 * s, 1.48 + 0.15 * Math.sin(a), 0.15 * Math.cos(a)];
  }
  return changed(standing, overrides);
}

// The repeated plank holds the plank for one segment.
export const burpeeFrames = Object.freeze([standing, crouch, plank, plank, crouch, jump, standing]);

const armCircleFrames = Object.freeze(Array.from({ length: 17 }, (_, i) => circleArms((i / 16) * 2 * Math.PI)));

// Bones drawn as lines, as joint index pairs.
export const bones = Object.freeze(
  [[0, 1], [1, 2], [1, 3], [2, 3], [2, 4], [4, 6], [3, 5], [5, 7], [2, 8], [3, 9], [8, 9], [8, 10], [10, 12], [12, 14], [9, 11], [11, 13], [13, 15]].map((b) => Object.freeze(b)),
);

export function E(name, target, secs, desc, cue, frames, duration, wallType = '') {
  return Object.freeze({ name, target, secs, desc, cue, frames: Object.freeze([...frames]), duration, wallType });
}

export const stages = Object.freeze([
  Object.freeze({
    name: 'Warm-up',
    sub: 'One easy round',
    items: Object.freeze([
      E('Jumping jacks', '50 reps', 0, 'Jump feet apart as arms rise overhead, then return.', 'Land softly; step side to side for a lower-impact option.', [standing, jack, standing], 1000),
      E('Bodyweight squats', '20 reps', 0, 'Send your hips back and bend your knees, then stand tall.', 'Keep heels down and knees tracking over toes.', [squatTop, squatLow, squatTop], 2200),
      E('High knees', '30 total', 0, 'Alternate bringing each knee toward hip height.', 'Keep your torso upright and land lightly.', [standing, highKnee(-1), standing, highKnee(1), standing], 1400),
      E('Arm circles', '30 total', 0, 'Extend your arms sideways and make controlled circles.', 'Keep shoulders relaxed; use a comfortable range.', armCircleFrames, 2200),
      E('Burpees', '5 reps', 0, 'Squat, place hands down, step or jump to plank, return and stand.', 'No push-up required. Step back if needed.', burpeeFrames, 4200),
    ]),
  }),
  Object.freeze({
    name: 'Main circuit',
    sub: 'Repeat selected rounds',
    items: Object.freeze([
      E('Burpees', '10 reps', 0, 'Squat, hands down, jump or step back into plank, return and jump.', 'Brace your trunk and land softly.', burpeeFrames, 4200),
      E('Regular push-ups', '15 reps', 0, 'From a straight-body plank, lower your chest and press up.', 'Elbows roughly 30–60° from torso; modify on knees if needed.', [plank, pushLow, plank], 2400),
      E('Squats', '25 reps', 0, 'Sit hips back and down, then drive through your feet to stand.', 'Keep your knees tracking over your toes.', [squatTop, squatLow, squatTop], 2300),
      E('Diamond push-ups', '10 reps', 0, 'Place hands close under the chest, thumbs and index fingers nearly touching. Lower and press.', 'Keep elbows close, and stop if wrists or shoulders hurt.', [diamondTop, diamondLow, diamondTop], 2500),
      E('Mountain climbers', '40 total', 0, 'From plank, alternate bringing knees toward the chest.', 'Keep shoulders over wrists and hips stable.', [plank, climber(-1), plank, climber(1), plank], 1500),
      E('Reverse lunges', '20 total', 0, 'Step backward, bend both knees, return to standing and switch legs.', 'Keep front knee aligned over the foot.', [standing, lunge(-1), standing, lunge(1), standing], 4400),
      E('Pike push-ups', '10 reps', 0, 'Raise hips into an inverted V, lower head toward the floor between hands, then press up.', 'Keep neck neutral; use a comfortable depth.', [pikeTop, pikeLow, pikeTop], 2600),
      E('Sit-ups', '20 reps', 0, 'With knees bent and feet on the floor, curl up with control, then lower.', 'Avoid pulling on your neck or jerking upward.', [sitLow, sitHigh, sitLow], 2800),
    ]),
  }),
  Object.freeze({
    name: 'Finisher',
    sub: 'Two sets',
    items: Object.freeze([
      E('Wall sit', '60 sec', 60, 'Rest your back against a wall and lower into a comfortable seated position.', 'Keep feet planted; shorten the hold if necessary.', [wall], 2000, 'back'),
      E('Plank', '60 sec', 60, 'Rest on forearms and toes, bracing your body in a straight line.', 'Breathe continuously; stop if your lower back sags.', [forePlank], 2000),
      E('Flutter kicks', '30 sec', 30, 'Lie on your back and alternate small leg kicks.', 'Keep lower back supported; bend knees if needed.', [flutter(-1), flutter(1), flutter(-1)], 1200),
      E('Shadowboxing', '60 sec', 60, 'Alternate light punches and return hands to guard.', 'Do not lock your elbows; rotate gently through the torso.', [guard, punch(-1), guard, punch(1), guard], 1600),
    ]),
  }),
  Object.freeze({
    name: 'Cooldown',
    sub: 'Gentle holds',
    items: Object.freeze([
      E('Chest stretch', '30 sec', 30, 'Open arms comfortably and gently draw shoulders back.', 'Breathe slowly, without bouncing.', [chest], 2000),
      E('Shoulder stretch', '30 sec / side', 60, 'Draw one arm across your chest with the other arm; switch sides halfway.', 'Keep your shoulders relaxed.', [shoulder(-1), shoulder(-1), standing, shoulder(1), shoulder(1)], 8000),
      E('Quadriceps stretch', '30 sec / side', 60, 'Hold one ankle behind you, knees close, and switch sides halfway.', 'Use a wall for balance if necessary.', [quad(-1), quad(-1), standing, quad(1), quad(1)], 8000),
      E('Hamstring stretch', '30 sec / side', 60, 'Extend one leg and hinge gently at the hips; switch halfway.', 'Keep your back neutral and avoid bouncing.', [ham(-1), ham(-1), standing, ham(1), ham(1)], 8000),
      E('Calf stretch', '30 sec / side', 60, 'Lean toward a wall with one foot behind you and its heel down; switch halfway.', 'Keep rear leg straight, but do not force the stretch.', [calf(-1), calf(-1), standing, calf(1), calf(1)], 8000, 'front'),
    ]),
  }),
]);

export { JOINTS };
