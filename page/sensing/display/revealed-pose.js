// The canvases over a revealed camera: once the user revealed the real
// camera, the live canvas lies over the video with the detected skeleton,
// and the Settings preview shows the frame with the same skeleton. While
// private the avatar display owns both. The per-result flow calls these
// around its counting step.
import { isSettingsOpen } from '../../shell/settings.js';
import { $ } from '../../shell/util.js';
import { paintOps } from './avatar-paint.js';
import { skeletonDrawList } from './camera-skeleton.js';
import { isAvatarOnly } from './privacy.js';

function sizeCanvas(canvas, w, h) {
  if (canvas && (canvas.width !== w || canvas.height !== h)) {
    canvas.width = w;
    canvas.height = h;
  }
}

/**
 * Sizes both canvases to the video and, with the camera revealed, clears
 * them (the preview shows the frame while Settings is open). Returns
 * whether the camera is revealed.
 */
export function clearRevealedPose(width, height) {
  const live = $('livePose');
  const preview = $('poseOverlay');
  sizeCanvas(live, width, height);
  sizeCanvas(preview, width, height);
  if (isAvatarOnly()) return false;
  live?.getContext('2d').clearRect(0, 0, width, height);
  const context = preview?.getContext('2d');
  if (!context) return true;
  context.clearRect(0, 0, width, height);
  const video = $('coachVideo');
  if (isSettingsOpen() && video) context.drawImage(video, 0, 0, width, height);
  return true;
}

/** Draws the detected skeleton on the live canvas, and into the preview while Settings is open. */
export function drawRevealedPose(landmarks, width, height) {
  const live = $('livePose');
  if (!live) return;
  paintOps(live.getContext('2d'), skeletonDrawList(landmarks, width, height));
  const preview = $('poseOverlay');
  if (isSettingsOpen() && preview) preview.getContext('2d').drawImage(live, 0, 0, width, height);
}
