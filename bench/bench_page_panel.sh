#!/usr/bin/env bash
# A page panel: a 100 x 100 thumbnail (command 1051) of every page of a 300-page PDF, made through
# libqbclient in one process as the application makes them (qb_page_panel, one call a page, each
# bitmap written to a file), against `mutool draw` of all pages into thumbnails in one process
# and `pdftoppm -scale-to 100`. "warm": the host has read the file before; "cold": the file is
# touched before each run, so that the first call reads it anew. Goal: at most 1.0x mutool.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_page_panel
source bench/lib.bash
panel=$build/bench/qb_page_panel
bench_need_programs "$qbhost" "$qbcall" "$panel"
bench_need_tools hyperfine mutool pdftoppm python3

bench_make_work
for kind in text scan; do python3 bench/pdfgen.py "$kind" 300 "$work/$kind.pdf"; done
mkdir -p "$work/ours" "$work/mutool" "$work/pdftoppm"
bench_start_host

for kind in text scan; do
    pdf=$work/$kind.pdf
    for state in warm cold; do
        prepare=true
        [ "$state" = cold ] && prepare="touch $pdf"
        hyperfine -N --warmup 1 --min-runs 5 --prepare "$prepare" \
            --export-json "$work/panel.json" \
            "$panel $run $pdf 300 100 $work/ours" \
            "mutool draw -q -w 100 -h 100 -o $work/mutool/p%d.ppm $pdf" \
            "pdftoppm -scale-to 100 $pdf $work/pdftoppm/p" >/dev/null
        bench_ratios "$work/panel.json" 1.0 "300 $kind pages, $state"
    done
done
