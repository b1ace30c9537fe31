#!/usr/bin/env bash
# Command 1003 (the page count) through a warm qbhost and `qbcall 1003`, against the cold
# `qpdf --show-npages`, on 3-, 300- and 1,000-page PDFs of text and of scans. "warm" asks again
# for a file the host has read before (it keeps it open); "cold" touches the file before each
# call, so that the host reads it anew every time. Goal: at most 1.0x, warm.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_page_queries
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_tools hyperfine qpdf python3

bench_make_work
bench_make_long_pdfs
python3 bench/pdfgen.py text 3 "$work/text3.pdf"
bench_start_host

for input in text3 text300 text1000 scan300 scan1000; do
    pdf=$work/$input.pdf
    hyperfine -N --warmup 3 --min-runs 20 --export-json "$work/warm.json" \
        "$qbcall --runtime-dir $run 1003 $pdf" "qpdf --show-npages $pdf" >/dev/null
    bench_ratios "$work/warm.json" 1.0 "$input warm"
    hyperfine -N --warmup 1 --min-runs 10 --prepare "touch $pdf" \
        --export-json "$work/cold.json" \
        "$qbcall --runtime-dir $run 1003 $pdf" "qpdf --show-npages $pdf" >/dev/null
    bench_ratios "$work/cold.json" 1.0 "$input cold"
done
