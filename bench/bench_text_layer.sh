#!/usr/bin/env bash
# Searchable scans: `qbcall import --text-layer eng+jpn` through a warm qbhost against ocrmypdf
# on the same pages: 20 bilevel A4 pages at 300 dpi (19 typed in English, one in Japanese),
# one Group 4 TIFF; ocrmypdf gets it as the PDF img2pdf makes of it (Group 4 passed through) and
# runs with one job per core, as we run one recognition worker per core. Both read eng+jpn and
# write a plain PDF (ocrmypdf: --output-type pdf, no PDF/A rewrite). Goal: within 1.0x of
# ocrmypdf's time. Also prints how many of the typed words `pdftotext` finds in each output.
# Needs ocrmypdf: `scripts/bootstrap --bench` installs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_text_layer
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api" "$build/plugins/libPlexi.so"
bench_need_tools ocrmypdf img2pdf hyperfine convert tiffcp pdftotext python3

latin=/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf
japanese=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
runs=${QB_BENCH_RUNS:-3}
bench_make_work

# Typed pages: 36 lines of 11-point text each, every line different; the words go to words.txt.
a4=(-size 2480x3508 -density 300 -units PixelsPerInch)
phrases=("the quarterly report was approved by the board"
         "please find the signed delivery note enclosed"
         "payment for invoice number received in October"
         "scanned documents become searchable in the archive"
         "the address of the Tokyo office has changed")
: >"$work/words.txt"
for n in $(seq 0 18); do
    draw=()
    for line in $(seq 0 35); do
        text="Page $((n + 1)) line $((line + 1)) ${phrases[$(((n + line) % 5))]} ref $((n * 100 + line))"
        echo "$text" >>"$work/words.txt"
        draw+=(-annotate "+250+$((300 + line * 85))" "$text")
    done
    convert "${a4[@]}" xc:white -font "$latin" -pointsize 11 -fill black "${draw[@]}" \
        -monochrome -compress Group4 "$work/page$n.tif"
done
jlines=("文書管理システムでスキャンした書類を検索します" "日本語の文字認識も同じ規則で動きます"
        "請求書と納品書を月ごとに保管しています" "会議の議事録は来週までに提出してください")
draw=()
: >"$work/japanese.txt"
for line in $(seq 0 23); do
    text=${jlines[$((line % 4))]}
    echo "$text" >>"$work/japanese.txt"
    draw+=(-annotate "+250+$((300 + line * 120))" "$text")
done
convert "${a4[@]}" xc:white -font "$japanese" -pointsize 12 -fill black "${draw[@]}" \
    -monochrome -compress Group4 "$work/page19.tif"
tiffcp "$work"/page{0..19}.tif "$work/scan20.tif"
img2pdf -o "$work/scan20.pdf" "$work/scan20.tif"

bench_start_host
cores=$(nproc)
hyperfine --runs "$runs" --export-json "$work/text_layer.json" \
    -n "qbcall import --text-layer (20 pages)" \
    "$qbcall --runtime-dir $run import $work/scan20.tif $work/ours.pdf --text-layer eng+jpn" \
    -n "ocrmypdf -j $cores (20 pages)" \
    "ocrmypdf -q -l eng+jpn -j $cores --output-type pdf $work/scan20.pdf $work/peer.pdf"

# How many cores the host kept busy in one more import of ours: its CPU time over the wall time.
host_cpu() { awk '{print $14 + $15}' "/proc/$host/stat"; }
cpu0=$(host_cpu)
t0=$(date +%s.%N)
"$qbcall" --runtime-dir "$run" import "$work/scan20.tif" "$work/ours.pdf" --text-layer eng+jpn >/dev/null
t1=$(date +%s.%N)
cpu1=$(host_cpu)
awk -v c="$((cpu1 - cpu0))" -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" -v n="$cores" \
    'BEGIN { printf "host CPU %.1f s in %.1f s: %.2f of %d cores busy\n", c / hz, t1 - t0, c / hz / (t1 - t0), n }'

python3 - "$work" "$cores" <<'PY'
import collections, json, subprocess, sys
work, cores = sys.argv[1], sys.argv[2]
runs = {r["command"]: r for r in json.load(open(f"{work}/text_layer.json"))["results"]}
ours = runs["qbcall import --text-layer (20 pages)"]
peer = runs[f"ocrmypdf -j {cores} (20 pages)"]
for k in ("mean", "median"):
    print(f"{k}: ours {ours[k]:.2f} s, ocrmypdf {peer[k]:.2f} s, ratio {ours[k] / peer[k]:.2f}")
ratio = max(ours[k] / peer[k] for k in ("mean", "median"))
print(f"text layer: qbcall import / ocrmypdf = {ratio:.2f} (goal: at most 1.00) -> "
      f"{'ok' if ratio <= 1.0 else 'SLOWER'}")

def text(pdf, first, last):
    return subprocess.run(["pdftotext", "-f", str(first), "-l", str(last), pdf, "-"],
                          capture_output=True, text=True).stdout

def lcs(a, b):
    row = [0] * (len(b) + 1)
    for ca in a:
        diagonal = 0
        for j, cb in enumerate(b):
            above = row[j + 1]
            row[j + 1] = diagonal + 1 if ca == cb else max(row[j + 1], row[j])
            diagonal = above
    return row[-1]

typed = collections.Counter(open(f"{work}/words.txt").read().split())
japanese = "".join(open(f"{work}/japanese.txt").read().split())
for name in ("ours", "peer"):
    pdf = f"{work}/{name}.pdf"
    found = collections.Counter(text(pdf, 1, 19).split())
    hits = sum(min(n, found[w]) for w, n in typed.items())
    total = sum(typed.values())
    jhits = lcs("".join(text(pdf, 20, 20).split()), japanese)
    print(f"{name}: English words found {hits}/{total} ({100 * hits / total:.1f} %), "
          f"Japanese characters {jhits}/{len(japanese)} ({100 * jhits / len(japanese):.1f} %)")
PY
printf 'sizes: ours %s bytes, ocrmypdf %s bytes\n' \
    "$(stat -c %s "$work/ours.pdf")" "$(stat -c %s "$work/peer.pdf")"
