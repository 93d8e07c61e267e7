// The page's one display copy of the body: every pose result feeds
// `motionSmoother`, which the private avatar, the overlay publisher and the
// Motion Lab read. Counting never reads it.
import { on } from '../shell/hooks.js';
import { MotionSmoother } from './motion-smoother.js';

export const motionSmoother = new MotionSmoother();

export function initAvatarDisplay() {
  on('pose-result', ({ landmarks, world, width, height, at }) => {
    motionSmoother.update(landmarks, world, at, width, height);
  });
  on('camera-changed', () => motionSmoother.reset());
  on('pose-config-changed', () => motionSmoother.reset());
}
