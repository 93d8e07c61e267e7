// Feeds recorded landmark sequences through the studio page's real
// per-result flow in headless Chromium and prints one JSON line per file:
// {"file": ..., "exercise": ..., "reps": N}. See tests/page/lib/replay.mjs
// for the file format. A file that cannot be read or replayed gives
// {"file": ..., "error": ...} and exit status 1.
//   node scripts/replay-landmarks.mjs FILE...   (scripts/replay-landmarks runs it in a private network)
import fs from 'node:fs';
import { replayInPage, sequenceProblem } from '../tests/page/lib/replay.mjs';
import { launchBrowser, skipReason } from '../tests/page/lib/studio.mjs';
import { startHost } from '../tests/lib/host.mjs';
import { openClocked } from '../tests/page/lib/training.mjs';

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: scripts/replay-landmarks FILE...');
  process.exit(2);
}
const missing = skipReason();
if (missing) {
  console.error(`replay-landmarks: ${missing}`);
  process.exit(2);
}

let failed = false;
const host = await startHost();
const browser = await launchBrowser();
// One page replays every file, each in a session of its own, as a user
// trains set after set; a file that breaks the replay gets a fresh page.
let opened = null;
try {
  for (const file of files) {
    let seq;
    try {
      seq = JSON.parse(fs.readFileSync(file, 'utf8'));
      const problem = sequenceProblem(seq);
      if (problem) throw new Error(problem);
    } catch (err) {
      failed = true;
      console.log(JSON.stringify({ file, error: err.message }));
      continue;
    }
    opened ??= await openClocked(browser, host.url);
    try {
      const { reps } = await replayInPage(opened.page, seq);
      console.log(JSON.stringify({ file, exercise: seq.exercise, reps }));
    } catch (err) {
      failed = true;
      console.log(JSON.stringify({ file, error: err.message.split('\n')[0] }));
      await opened.context.close();
      opened = null;
    }
  }
} finally {
  await opened?.context.close();
  await browser.close();
  await host.stop();
}
process.exit(failed ? 1 : 0);
