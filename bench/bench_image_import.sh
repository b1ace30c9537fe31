#!/usr/bin/env bash
# Image import (command 2055) through a warm qbhost and `qbcall import`, against tools that
# make PDFs from the same files:
#   - 50 bilevel A4 pages at 300 dpi, Group 4 TIFF: against tiff2pdf, which copies the Group 4
#     data without decoding it, as we do for pages stored as one Group 4 strip. Goal: within 2x.
#     For scale, also tiff2pdf followed by qpdf --linearize: our output is linearized (and synced).
#   - 10 colour A4 pages at 300 dpi, LZW TIFF: against img2pdf (lossless Flate; we write DCT).
# Call overhead and the linearized save are included in our times.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_image_import
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api" "$build/plugins/libPlexi.so"
bench_need_tools tiff2pdf img2pdf hyperfine convert tiffcp qpdf

bench_make_work

# Ten different typed pages, each used five times: 50 bilevel pages.
a4=(-size 2480x3508 -density 300 -units PixelsPerInch)
for n in $(seq 0 9); do
    draw=()
    for line in $(seq 0 39); do
        draw+=(-draw "text 240,$((300 + line * 75)) 'Page $n line $line: the quick brown fox jumps over the lazy dog $((n * line))'")
    done
    convert "${a4[@]}" xc:white -font DejaVu-Sans -pointsize 40 -fill black "${draw[@]}" \
        -monochrome -compress Group4 "$work/bw$n.tif"
    convert "${a4[@]}" gradient:"#f8f0e0-#a0c0e8" -fill "#c03020" \
        -draw "circle 1240,$((1200 + n * 100)) 1240,$((700 + n * 100))" -font DejaVu-Sans \
        -pointsize 60 -fill black -draw "text 240,400 'Colour page $n'" -alpha off \
        -type TrueColor -depth 8 -compress LZW "$work/colour$n.tif"
done
bilevel=()
for _ in 1 2 3 4 5; do for n in $(seq 0 9); do bilevel+=("$work/bw$n.tif"); done; done
tiffcp "${bilevel[@]}" "$work/bilevel50.tif"
tiffcp "$work"/colour[0-9].tif "$work/colour10.tif"

bench_start_host

hyperfine --warmup 1 --min-runs 5 --export-json "$work/bilevel.json" \
    -n "qbcall import (50 G4 pages)" \
    "$qbcall --runtime-dir $run import $work/bilevel50.tif $work/q.pdf" \
    -n "tiff2pdf (50 G4 pages)" "tiff2pdf -o $work/t.pdf $work/bilevel50.tif" \
    -n "tiff2pdf + qpdf --linearize (50 G4 pages)" \
    "tiff2pdf -o $work/t2.pdf $work/bilevel50.tif && qpdf --linearize $work/t2.pdf $work/tl.pdf"
hyperfine --warmup 1 --min-runs 5 --export-json "$work/colour.json" \
    -n "qbcall import (10 colour pages)" \
    "$qbcall --runtime-dir $run import $work/colour10.tif $work/qc.pdf" \
    -n "img2pdf (10 colour pages)" "img2pdf -o $work/i.pdf $work/colour10.tif"
printf 'sizes: ours %s bytes bilevel, %s bytes colour; tiff2pdf %s, img2pdf %s\n' \
    "$(stat -c %s "$work/q.pdf")" "$(stat -c %s "$work/qc.pdf")" \
    "$(stat -c %s "$work/t.pdf")" "$(stat -c %s "$work/i.pdf")"

# Means and medians: on a shared machine a stall in the disk's writeback now and then lifts a mean
# far more than a median.
python3 - "$work/bilevel.json" "$work/colour.json" <<'PY'
import json, sys
def load(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}
bilevel, colour = load(sys.argv[1]), load(sys.argv[2])
def ratio(runs, ours, peer):
    r = [runs[ours][k] / runs[peer][k] for k in ("mean", "median")]
    return r, f"{r[0]:.2f} (mean), {r[1]:.2f} (median)"
ours = "qbcall import (50 G4 pages)"
r, text = ratio(bilevel, ours, "tiff2pdf (50 G4 pages)")
print(f"bilevel: qbcall import / tiff2pdf = {text} (goal: at most 2.00) -> "
      f"{'ok' if max(r) <= 2.0 else 'SLOWER'}")
_, text = ratio(colour, "qbcall import (10 colour pages)", "img2pdf (10 colour pages)")
print(f"colour: qbcall import / img2pdf = {text}")
_, text = ratio(bilevel, ours, "tiff2pdf + qpdf --linearize (50 G4 pages)")
print(f"bilevel: qbcall import / (tiff2pdf + qpdf --linearize) = {text}")
PY
