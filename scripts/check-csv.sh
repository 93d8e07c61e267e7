#!/usr/bin/env bash
# Opens a history CSV export in a real spreadsheet program (LibreOffice Calc,
# headless) and checks that it reads the same rows and columns as a
# standard CSV parser, with the export's header and row widths.
#   scripts/check-csv.sh [FILE.csv]
# Without FILE the CSV is made by page/workouts/csv.js from a small fixture
# (quotes, commas, a record without sets, two-decimal seconds). Installs
# libreoffice-calc-nogui when missing; it is large, so it is not part of
# scripts/deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v libreoffice >/dev/null 2>&1; then
  echo "==> Installing libreoffice-calc-nogui"
  apt-get install -y --no-install-recommends libreoffice-calc-nogui >/dev/null
fi

work=$(mktemp -d /tmp/kv-csv.XXXXXX)
trap 'rm -rf "$work"' EXIT

if (($#)); then
  cp "$1" "$work/history.csv"
else
  node --input-type=module -e '
    import { csvText } from "./page/workouts/csv.js";
    const started = Date.UTC(2025, 2, 9, 23, 30, 5, 7);
    const records = [
      { started, total: 65499, active: 65432, rest: 67, records: [
        { stage: "Main circuit", round: 2, name: "Squats", target: "25 reps", ms: 65432, status: "Finished", reps: 25, completionSource: "camera" },
        { stage: "Warm-up", round: 1, name: "Say \"hi\", twice", target: "5 reps", ms: 0, status: "Skipped" },
      ] },
      { started: started - 86400000, total: 1000, active: 0, rest: 1000, records: [] },
    ];
    process.stdout.write(csvText(records));
  ' >"$work/history.csv"
fi

# Comma separated, double quotes, UTF-8 (76), from line 1.
HOME="$work" libreoffice --headless --infilter="CSV:44,34,76,1" --convert-to ods --outdir "$work" "$work/history.csv" >/dev/null 2>&1

python3 - "$work/history.csv" "$work/history.ods" <<'PY'
import csv, sys, zipfile
import xml.etree.ElementTree as ET

csv_path, ods_path = sys.argv[1], sys.argv[2]
with open(csv_path, newline='', encoding='utf-8') as f:
    raw = f.read()
assert not raw.endswith('\r\n'), 'line break after the last row'
expected = list(csv.reader(raw.split('\r\n')))

ns = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
      'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0'}
root = ET.fromstring(zipfile.ZipFile(ods_path).read('content.xml'))
sheet = root.find('.//table:table', ns)
rows = []
for row in sheet.findall('table:table-row', ns):
    cells = []
    for cell in row.findall('table:table-cell', ns):
        repeat = int(cell.get(f"{{{ns['table']}}}number-columns-repeated", '1'))
        value = cell.get(f"{{{ns['office']}}}value")
        text = '\n'.join(''.join(p.itertext()) for p in cell.findall('text:p', ns))
        cells.extend([(text, value)] * min(repeat, 64))
    while cells and cells[-1] == ('', None):
        cells.pop()
    if cells:
        rows.append(cells)

def same(want, got):
    text, value = got
    if want == text:
        return True
    try:  # a number the spreadsheet shows in its own format (0.00 as 0)
        return value is not None and float(want) == float(value)
    except ValueError:
        return False

assert len(rows) == len(expected), f'{len(rows)} rows in the spreadsheet, {len(expected)} in the file'
header = ['Session date', 'Session total seconds', 'Session active seconds', 'Session rest/transition seconds', 'Stage',
          'Round/set', 'Exercise', 'Target', 'Active seconds', 'Status', 'Tracked reps', 'Completion source']
assert [t for t, _ in rows[0]] == header, f'header: {rows[0]}'
for n, (want, got) in enumerate(zip(expected, rows), 1):
    assert len(want) in (10, 12), f'row {n} has {len(want)} fields'
    got = got + [('', None)] * (len(want) - len(got))
    assert len(got) == len(want), f'row {n}: {len(got)} columns, expected {len(want)}'
    for c, (w, g) in enumerate(zip(want, got), 1):
        assert same(w, g), f'row {n} column {c}: spreadsheet has {g[0]!r}, file has {w!r}'
    print(f'row {n}: {len(want)} columns · ' + ' | '.join(t for t, _ in got))
print(f'check-csv: {len(rows)} rows read by LibreOffice Calc match the file')
PY
