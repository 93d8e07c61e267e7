// Two small readers of every pose result: the tracking audit (how many key
// joints the camera sees, which joint groups the exercise still needs, and a
// warning when tracking stalls) and the form cue under the training display.
// The texts come from form-audit.js.
import { on } from '../../shell/hooks.js';
import { coachKinds } from '../../workouts/coach-count.js';
import { currentEntry, getSession } from '../../workouts/session.js';
import { cameraOn } from '../camera/camera-link.js';
import { setText } from '../set-text.js';
import { AUDIT_CAMERA_OFF, AUDIT_STALLED, auditText, formCue } from './form-audit.js';
import { isAvatarOnly, paintWaiting } from '../display/privacy.js';

const AUDIT_GAP_MS = 200;
const FORM_GAP_MS = 500;
const STALL_MS = 1000;

export const audit = {
  lastPoseAt: 0, // time of the last pose result; 0 before the first
  lastAuditAt: 0,
  studioFormAt: 0,
};

function setAudit(text) {
  for (const id of ['settingsTrackingAudit', 'liveTrackingAudit']) setText(id, text);
}

const currentItem = () => (getSession() ? currentEntry()?.item ?? null : null);

export function updateTrackingAudit(landmarks, fps, width, height, now) {
  if (audit.lastAuditAt && now - audit.lastAuditAt < AUDIT_GAP_MS) return;
  audit.lastAuditAt = now;
  const kind = coachKinds[currentItem()?.name] ?? null;
  setAudit(auditText(landmarks, kind, fps, width, height));
}

export function studioForm(landmarks, width, height, now) {
  if (audit.studioFormAt && now - audit.studioFormAt < FORM_GAP_MS) return;
  audit.studioFormAt = now;
  const item = currentItem();
  const text = formCue({ exercise: item ? { name: item.name, cue: item.cue } : null, cameraOn: cameraOn(), landmarks, width, height });
  setText('liveForm', text);
}

export function checkStalled(now = performance.now()) {
  if (!cameraOn()) {
    setAudit(AUDIT_CAMERA_OFF);
    return;
  }
  if (audit.lastPoseAt > 0 && now - audit.lastPoseAt > STALL_MS) {
    setAudit(AUDIT_STALLED);
    if (isAvatarOnly()) paintWaiting();
  }
}

export function initFormFeedback() {
  on('pose-result', ({ landmarks, fps, width, height, at }) => {
    audit.lastPoseAt = at;
    updateTrackingAudit(landmarks, fps, width, height, at);
    studioForm(landmarks, width, height, at);
  });
  setInterval(() => checkStalled(), 500);
}
