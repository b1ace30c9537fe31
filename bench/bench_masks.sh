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

# A page of typed text and a page that is only the mask, written by hand; qpdf mends the xref.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def pdf(content, path):
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    ]
    out = "%PDF-1.4\n"
    for i, o in enumerate(objs):
        out += "%d 0 obj\n%s\nendobj\n" % (i + 1, o)
    out += "trailer\n<< /Root 1 0 R /Size 5 >>\n%%EOF\n"
    open(path, "w").write(out)
lines = "".join("BT /F1 10 Tf 50 %d Td (Line %d: the quick brown fox jumps over the lazy dog) Tj ET\n"
                % (750 - 12 * i, i) for i in range(60))
pdf(lines, work + "/page-raw.pdf")
pdf("/korvqnmasktag1_cb BMC q 1 1 1 rg 100 150 200 50 re f Q EMC", work + "/mask-raw.pdf")
PY
qpdf --warning-exit-0 "$work/page-raw.pdf" "$work/page.pdf" 2>/dev/null
qpdf --warning-exit-0 "$work/mask-raw.pdf" "$work/mask.pdf" 2>/dev/null
pages=()
for _ in $(seq 300); do pages+=("$work/page.pdf"); done
qpdf --empty --pages "${pages[@]}" -- "$work/base.pdf"
[ "$(qpdf --show-npages "$work/base.pdf")" = 300 ] || bench_fail "no 300-page file"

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
