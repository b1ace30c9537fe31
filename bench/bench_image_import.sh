#!/usr/bin/env bash
# Image import (command 2055) through a warm qbhost and `qbcall import`, against tools that
# make PDFs from the same files:
#   - 50 bilevel A4 pages at 300 dpi, Group 4 TIFF: against tiff2pdf, which copies the Group 4
#     data without decoding it, as we do for pages stored as one Group 4 strip. Goal: within 1.5x,
#     judged on the median of paired runs (ours and the peer back to back, in turns first, so that
#     both meet the same moment of a shared machine). For scale, also tiff2pdf followed by
#     qpdf --linearize: our output is linearized (and synced).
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

# Paired runs (QB_BENCH_PAIRS pairs, default 40): the ratio of each pair, then their median.
# Every run starts with nothing left to write: the peer never syncs, and its 3.7 MB still in the
# page cache were written out by our sync right after it (ext4 writes a truncated and rewritten
# file's data with the next commit), about 3 ms of its work counted as ours.
python3 - "${QB_BENCH_PAIRS:-40}" "$work/paired.txt" \
    "$qbcall --runtime-dir $run import $work/bilevel50.tif $work/q.pdf" \
    "tiff2pdf -o $work/t.pdf $work/bilevel50.tif" <<'PY'
import os, shlex, statistics, subprocess, sys, time
pairs, out, ours, peer = int(sys.argv[1]), sys.argv[2], *map(shlex.split, sys.argv[3:5])
def run(command):
    os.sync()
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start
run(ours), run(peer)
times = []
for i in range(pairs):
    first, second = (ours, peer) if i % 2 == 0 else (peer, ours)
    a, b = run(first), run(second)
    times.append((a, b) if i % 2 == 0 else (b, a))
ratios = sorted(o / p for o, p in times)
q = statistics.quantiles(ratios, n=4)
open(out, "w").write(f"{statistics.median(ratios)}\n")
print(f"bilevel, {pairs} paired runs: ours median {statistics.median(t[0] for t in times) * 1000:.1f} ms,"
      f" tiff2pdf median {statistics.median(t[1] for t in times) * 1000:.1f} ms;"
      f" ratio median {statistics.median(ratios):.2f} (quartiles {q[0]:.2f}-{q[2]:.2f})")
PY

# Means and medians: on a shared machine a stall in the disk's writeback now and then lifts a mean
# far more than a median.
python3 - "$work/bilevel.json" "$work/colour.json" "$work/paired.txt" <<'PY'
import json, sys
def load(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}
bilevel, colour = load(sys.argv[1]), load(sys.argv[2])
paired = float(open(sys.argv[3]).read())
def ratio(runs, ours, peer):
    r = [runs[ours][k] / runs[peer][k] for k in ("mean", "median")]
    return r, f"{r[0]:.2f} (mean), {r[1]:.2f} (median)"
ours = "qbcall import (50 G4 pages)"
_, text = ratio(bilevel, ours, "tiff2pdf (50 G4 pages)")
print(f"bilevel: qbcall import / tiff2pdf = {text}; paired runs {paired:.2f} (median; goal: at "
      f"most 1.50) -> {'ok' if paired <= 1.5 else 'SLOWER'}")
_, text = ratio(colour, "qbcall import (10 colour pages)", "img2pdf (10 colour pages)")
print(f"colour: qbcall import / img2pdf = {text}")
_, text = ratio(bilevel, ours, "tiff2pdf + qpdf --linearize (50 G4 pages)")
print(f"bilevel: qbcall import / (tiff2pdf + qpdf --linearize) = {text}")
PY
