// The history's database in the browser (IndexedDB): one store of whole
// session records and one of their summaries, both keyed by the session id
// and indexed by start time. The lists, the calendar and the analytics read
// the summaries; a report, the CSV and the backup read whole records. Every
// change writes a record and its summary in one transaction, so the two
// stores never disagree. history-store.js is the only caller.
export const HISTORY_DB = 'lumaret-studio-history';
const VERSION = 1;
const RECORDS = 'sessions';
const SUMMARIES = 'summaries';

const done = (request) =>
  new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

// Resolves when the transaction committed; rejects with its error (a full
// storage gives QuotaExceededError here, not at the request).
const committed = (tx) =>
  new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new DOMException('The write was aborted.', 'AbortError'));
  });

function open() {
  const request = indexedDB.open(HISTORY_DB, VERSION);
  request.onupgradeneeded = () => {
    const db = request.result;
    for (const name of [RECORDS, SUMMARIES]) db.createObjectStore(name, { keyPath: 'id' }).createIndex('started', 'started');
  };
  return done(request);
}

// Newest first. The store's own order and a sort here: quicker than
// walking the index for thousands of records.
async function newestFirst(db, store) {
  const all = await done(db.transaction(store).objectStore(store).getAll());
  return all.sort((a, b) => (b.started > a.started ? 1 : b.started < a.started ? -1 : 0));
}

export async function openHistoryDb() {
  const db = await open();
  // Another tab upgrading the database (a newer page) gets its way; this
  // page's next write then fails and is kept as pending.
  db.onversionchange = () => db.close();
  // A new session and a restore wait until the disk has them; a rating,
  // a deletion and an undo need not (the user sees them done at once).
  const write = (fn, durability = 'relaxed') => {
    const tx = db.transaction([RECORDS, SUMMARIES], 'readwrite', { durability });
    const result = fn(tx.objectStore(RECORDS), tx.objectStore(SUMMARIES));
    return committed(tx).then(() => result);
  };
  return {
    summaries: () => newestFirst(db, SUMMARIES),
    records: () => newestFirst(db, RECORDS),
    record: (id) => done(db.transaction(RECORDS).objectStore(RECORDS).get(id)),
    // Adds records that are not stored yet; answers the ids that were
    // already there (those records are left as they are).
    add: (pairs) =>
      write((records, summaries) => {
        const existing = [];
        for (const [record, summary] of pairs) {
          const request = records.add(record);
          request.onerror = (e) => {
            if (request.error?.name !== 'ConstraintError') return;
            e.preventDefault(); // keeps the transaction alive for the others
            existing.push(record.id);
          };
          request.onsuccess = () => summaries.put(summary);
        }
        return existing;
      }, 'strict'),
    put: (record, summary) =>
      write((records, summaries) => {
        records.put(record);
        summaries.put(summary);
      }),
    // Deletes one record; answers it (undefined when there was none). A
    // caller that holds the record already hands it in, sparing the read.
    remove: (id, known) =>
      write((records, summaries) => {
        const removed = { record: known };
        const drop = () => {
          records.delete(id);
          summaries.delete(id);
        };
        if (known) drop();
        else {
          const read = records.get(id);
          read.onsuccess = () => {
            removed.record = read.result;
            drop();
          };
        }
        return removed;
      }).then((removed) => removed.record),
    replaceAll: (pairs) =>
      write((records, summaries) => {
        records.clear();
        summaries.clear();
        for (const [record, summary] of pairs) {
          records.put(record);
          summaries.put(summary);
        }
      }, 'strict'),
  };
}
