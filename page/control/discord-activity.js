// The Discord activity made from the running session, and the check of an
// application id. No DOM: discord.js sends it, the unit tests call it.
import { stages } from '../workouts/catalogue.js';
import { current } from '../workouts/session-state.js';

// 16 to 22 decimal digits and nothing else, as the studio host accepts.
export const validAppId = (id) => /^[0-9]{16,22}$/.test(id);

// Null without a session or without a current entry.
export function presenceActivity(session) {
  const entry = current(session);
  if (!entry) return null;
  const total = session.plan.length;
  const finished = session.records.filter((r) => r.status === 'Finished').length;
  const pct = total ? Math.round((finished / total) * 100) : 0;
  return {
    details: `${entry.item.name} · ${stages[entry.si].name}`,
    state: `${finished}/${total} sets · ${pct}% complete`,
    timestamps: { start: Math.floor(session.started / 1000) },
  };
}
