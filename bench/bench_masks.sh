#!/usr/bin/env bash
# Masks (command 2102) through a warm qbhost and `qbcall mask`: one white mask on every page of
# a 300-page PDF, against `qpdf --overlay` of a one-page PDF holding the same mask onto the same
# file. Both start from a fresh copy of the file each run. Goal: within 1.5x.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_masks
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api"
bench_need_tools qpdf hyperfine python3

bench_make_work

# 300 pages of typed text and a page that is only the mask.
bench_text_file 300 "$work/base.pdf" 612 792
bench_page_pdf "/korvqnmasktag1_cb BMC q 1 1 1 rg 100 150 200 50 re f Q EMC" "$work/mask.pdf" 612 792

bench_start_host

hyperfine --warmup 1 --min-runs 5 --export-json "$work/masks.json" \
    --prepare "cp $work/base.pdf $work/doc.pdf" \
    -n "qbcall mask (300 pages)" \
    "$qbcall --runtime-dir $run mask $work/doc.pdf 1 -1 5:100,200,300,150" \
    -n "qpdf --overlay (300 pages)" \
    "qpdf $work/doc.pdf --overlay $work/mask.pdf --repeat=1 -- $work/overlay.pdf"
qpdf --check "$work/doc.pdf" >/dev/null || bench_fail "our output fails qpdf --check"

python3 - "$work/masks.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
ratio = r["qbcall mask (300 pages)"] / r["qpdf --overlay (300 pages)"]
print(f"masks: qbcall mask / qpdf --overlay = {ratio:.2f} (goal: at most 1.50) -> "
      f"{'ok' if ratio <= 1.5 else 'SLOWER'}")
PY
