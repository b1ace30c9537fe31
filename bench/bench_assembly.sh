#!/usr/bin/env bash
# Document assembly (command 2101) through a warm qbhost and `qbcall 2101`: ten 100-page PDFs,
# each with a script that deletes ten pages and inserts the rest, into one new 900-page file,
# against `qpdf --empty --pages` of the same pages. Our file is written linearized, so the peer
# runs plain and with --linearize. Goal: within 1.5x of the plain peer.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_assembly
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api"
bench_need_tools qpdf hyperfine python3

bench_make_work

# One page of typed text, repeated 100 times.
bench_page_pdf "$(bench_text_lines)" "$work/page.pdf" 612 792
hundred=()
for _ in $(seq 100); do hundred+=("$work/page.pdf"); done
sources=()
peer=()
for i in $(seq 10); do
    qpdf --empty --pages "${hundred[@]}" -- "$work/doc$i.pdf"
    sources+=("$work/doc$i.pdf")
    peer+=("$work/doc$i.pdf" "1-10,21-100")
done
[ "$(qpdf --show-npages "$work/doc1.pdf")" = 100 ] || bench_fail "no 100-page file"

# 2101: out, N1 sources, N2 pages they give, N3 blank pages, the paths, one script each (pages
# 11-20 deleted), positions in order, no rotations, no insert flags.
args=("$work/out.pdf" 10 900 0 "${sources[@]}")
for _ in $(seq 10); do args+=("10    10    D     I     E"); done
for k in $(seq 0 899); do args+=("$k"); done
for _ in $(seq 900); do args+=(0); done
args+=(0)
printf '%s\0' "${args[@]}" >"$work/args"

bench_start_host

ours="xargs -0 -a $work/args $qbcall --runtime-dir $run 2101"
hyperfine --warmup 1 --min-runs 5 --export-json "$work/assembly.json" \
    -n "qbcall 2101 (10 x 100 pages)" "$ours" \
    -n "qpdf --empty --pages" "qpdf --empty --pages ${peer[*]} -- $work/peer.pdf" \
    -n "qpdf --empty --pages --linearize" \
    "qpdf --linearize --empty --pages ${peer[*]} -- $work/peer-lin.pdf"
qpdf --check "$work/out.pdf" >/dev/null || bench_fail "our output fails qpdf --check"
[ "$(qpdf --show-npages "$work/out.pdf")" = 900 ] || bench_fail "our output has not 900 pages"

python3 - "$work/assembly.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
ours = r["qbcall 2101 (10 x 100 pages)"]
plain = ours / r["qpdf --empty --pages"]
lin = ours / r["qpdf --empty --pages --linearize"]
print(f"assembly: qbcall 2101 / qpdf --pages = {plain:.2f} (goal: at most 1.50) -> "
      f"{'ok' if plain <= 1.5 else 'SLOWER'}; / qpdf --pages --linearize = {lin:.2f}")
PY
