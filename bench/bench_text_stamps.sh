#!/usr/bin/env bash
# Page numbers (command 2068) and headers and footers (2075, three texts) through a warm qbhost
# and qbcall on every page of a 300-page A4 PDF, each against `qpdf --overlay` of a one-page PDF
# holding the same text onto the same file. Both start from a fresh copy each run. Goal: 1.5x.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_text_stamps
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api"
bench_need_tools qpdf hyperfine python3

bench_make_work

# 300 pages of typed text, and pages that hold only the number or only the three texts.
bench_text_file 300 "$work/base.pdf"
bench_page_pdf "/Korv_pagenum BMC q BT /F1 10 Tf 280 28 Td (Page 1) Tj ET Q EMC" "$work/number.pdf"
bench_page_pdf "/Korv_Hd_Left BMC q BT /F1 10 Tf 28 800 Td (Minutes) Tj ET Q EMC
/Korv_Hd_Right BMC q BT /F1 10 Tf 500 800 Td (Draft) Tj ET Q EMC
/Korv_Ft_Center BMC q BT /F1 10 Tf 290 28 Td (- 1 -) Tj ET Q EMC" "$work/texts.pdf"

bench_start_host

hyperfine --warmup 1 --min-runs 5 --export-json "$work/stamps.json" \
    --prepare "cp $work/base.pdf $work/doc.pdf" \
    -n "qbcall number-pages (2068)" \
    "$qbcall --runtime-dir $run number-pages $work/doc.pdf --prefix 'Page '" \
    -n "qpdf --overlay, a number" \
    "qpdf $work/doc.pdf --overlay $work/number.pdf --repeat=1 -- $work/overlay.pdf" \
    -n "qbcall header-footer (2075, three texts)" \
    "$qbcall --runtime-dir $run header-footer $work/doc.pdf --header-left Minutes \
        --header-right Draft --footer-centre '- %d -' --format" \
    -n "qpdf --overlay, three texts" \
    "qpdf $work/doc.pdf --overlay $work/texts.pdf --repeat=1 -- $work/overlay.pdf"
qpdf --check "$work/doc.pdf" >/dev/null || bench_fail "our output fails qpdf --check"

python3 - "$work/stamps.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
for ours, peer in [("qbcall number-pages (2068)", "qpdf --overlay, a number"),
                   ("qbcall header-footer (2075, three texts)", "qpdf --overlay, three texts")]:
    ratio = r[ours] / r[peer]
    print(f"text stamps: {ours} / {peer} = {ratio:.2f} (goal: at most 1.50) -> "
          f"{'ok' if ratio <= 1.5 else 'SLOWER'}")
PY
