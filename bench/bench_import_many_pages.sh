#!/usr/bin/env bash
# Importing a TIFF of many small pages (command 2055) through a warm qbhost and `qbcall import`:
# 2,000 and 20,000 64x64 Group 4 pages, against tiff2pdf on the same files. Goal: time linear in
# the pages, 20,000 pages within 12x of 2,000. During one more 20,000-page import, once pages are
# under way, `qbhost ctl ping` is sent and its answer time printed: the host must answer while a
# command runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_import_many_pages
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api" "$build/plugins/libPlexi.so"
bench_need_tools tiff2pdf hyperfine convert tiffcp qpdf python3

bench_make_work

# Ten different small pages, copied up by tens: tiffcp of 20,000 names would pass the
# argument limit.
for n in $(seq 0 9); do
    convert -size 64x64 -density 200 -units PixelsPerInch xc:white -fill black \
        -draw "rectangle $((n * 5)),4 $((n * 5 + 10)),60" -monochrome -compress Group4 \
        "$work/p$n.tif"
done
tiffcp "$work"/p[0-9].tif "$work/10.tif"
tens() { # tens IN OUT: OUT holds IN ten times
    tiffcp "$1" "$1" "$1" "$1" "$1" "$1" "$1" "$1" "$1" "$1" "$2"
}
tens "$work/10.tif" "$work/100.tif"
tens "$work/100.tif" "$work/1000.tif"
tiffcp "$work/1000.tif" "$work/1000.tif" "$work/2000.tif"
tens "$work/2000.tif" "$work/20000.tif"

bench_start_host

# tiff2pdf's time grows with the square of the pages (over a minute for 20,000): one run there.
for pages in 2000 20000; do
    peer_runs=3
    [ "$pages" = 20000 ] && peer_runs=1
    hyperfine --warmup 1 --runs 3 --export-json "$work/q$pages.json" \
        -n "qbcall import ($pages pages)" \
        "$qbcall --runtime-dir $run import $work/$pages.tif $work/q$pages.pdf"
    hyperfine --runs "$peer_runs" --export-json "$work/t$pages.json" \
        -n "tiff2pdf ($pages pages)" "tiff2pdf -o $work/t$pages.pdf $work/$pages.tif"
done
for pages in 2000 20000; do
    count=$(qpdf --show-npages "$work/q$pages.pdf")
    [ "$count" = "$pages" ] || bench_fail "import of $pages pages made $count"
done

# The ping, first to an idle host for scale, then during an import, which reports progress lines
# once pages are being read.
ping_ms() { # prints the answer and the milliseconds it took
    local start end answer
    start=$(date +%s%N)
    answer=$(timeout 30 "$qbhost" ctl --runtime-dir "$run" ping || echo "no answer")
    end=$(date +%s%N)
    echo "$answer $(((end - start) / 1000000))"
}
idle=$(ping_ms)
"$qbcall" --runtime-dir "$run" --progress import "$work/20000.tif" "$work/p.pdf" >"$work/progress" &
import=$!
for _ in $(seq 600); do
    grep -q '^progress [1-9]' "$work/progress" && break
    sleep 0.05
done
grep -q '^progress [1-9]' "$work/progress" || bench_fail "no progress from the import"
busy=$(ping_ms)
during=no
kill -0 "$import" 2>/dev/null && during=yes
at=$(grep '^progress' "$work/progress" | tail -1)
wait "$import" || bench_fail "the import with a ping failed"
[ "$(qpdf --show-npages "$work/p.pdf")" = 20000 ] || bench_fail "the import with a ping lost pages"

python3 - "$work" "$idle" "$busy" "$during" "$at" <<'PY'
import json, sys
def load(*paths):
    return {r["command"]: r for p in paths for r in json.load(open(p))["results"]}
work = sys.argv[1]
small = load(f"{work}/q2000.json", f"{work}/t2000.json")
large = load(f"{work}/q20000.json", f"{work}/t20000.json")
idle, busy, during, at = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
for pages, runs in (("2000", small), ("20000", large)):
    ours = runs[f"qbcall import ({pages} pages)"]["median"]
    peer = runs[f"tiff2pdf ({pages} pages)"]["median"]
    print(f"{pages} pages: qbcall import {ours:.3f} s, tiff2pdf {peer:.3f} s, "
          f"ours / tiff2pdf = {ours / peer:.2f} (medians)")
for name in ("qbcall import", "tiff2pdf"):
    r = large[f"{name} (20000 pages)"]["median"] / small[f"{name} (2000 pages)"]["median"]
    goal = f" (goal: at most 12) -> {'ok' if r <= 12 else 'NOT LINEAR'}" if name == "qbcall import" else ""
    print(f"{name}: 20000 / 2000 pages = {r:.2f}{goal}")
print(f"qbhost ctl ping, idle host: {idle.split()[0]!r} after {idle.split()[-1]} ms")
print(f"qbhost ctl ping during the 20000-page import ({at}): {busy.split()[0]!r} after "
      f"{busy.split()[-1]} ms; import still running when answered: {during}")
PY
