#!/usr/bin/env bash
# Thumbnails (command 1051, a 100 x 100 box) of the first page of 20 PDFs through a warm qbhost
# and `qbcall thumbnail`, against the cold tools `pdftoppm -scale-to 100 -singlefile` and
# `mutool draw` fitting the page into 100 x 100. Goal: within 1.5 times the faster of the two,
# call overhead included.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_page_thumbnails
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"

bench_make_work

# Twenty text-and-drawing PDFs of three Letter pages each: lines of Helvetica text, rules and
# filled boxes, one stream per page.
python3 - "$work" <<'PY'
import random, sys
def pdf(path, seed):
    rng = random.Random(seed)
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for page in range(3):
        ops = ["0.2 0.3 0.8 rg 50 700 %d 40 re f" % rng.randint(100, 500), "BT /F1 10 Tf 12 TL 50 680 Td"]
        for line in range(50):
            words = " ".join("".join(rng.choice("abcdefghijklmnopqrstuvwxyz")
                                     for _ in range(rng.randint(2, 9))) for _ in range(12))
            ops.append("(%s) '" % words)
        ops.append("ET 0 g 1 w 50 60 m 562 60 l S")
        content = "\n".join(ops).encode()
        objects.append("<< /Length %d >>\nstream\n" % len(content) + content.decode() + "\nendstream")
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                       "/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % len(objects))
        kids.append(len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body.encode() + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(path, "wb").write(out)
for n in range(20):
    pdf("%s/doc%02d.pdf" % (sys.argv[1], n), n)
PY

bench_make_long_pdfs
bench_start_host

pdfs=$(echo "$work"/doc*.pdf)
hyperfine --warmup 2 --min-runs 10 --export-json "$work/result.json" \
    -n "qbcall thumbnail (warm qbhost)" \
    "for f in $pdfs; do $qbcall --runtime-dir $run thumbnail \$f 1 100 100 $work/q.bmp >/dev/null; done" \
    -n "pdftoppm -scale-to 100" \
    "for f in $pdfs; do pdftoppm -scale-to 100 -singlefile -f 1 -l 1 \$f $work/p; done" \
    -n "mutool draw -w 100 -h 100" \
    "for f in $pdfs; do mutool draw -q -w 100 -h 100 -o $work/m.ppm \$f 1 2>/dev/null; done"

python3 - "$work/result.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ours = results["qbcall thumbnail (warm qbhost)"]
best = min(results["pdftoppm -scale-to 100"], results["mutool draw -w 100 -h 100"])
ratio = ours / best
print(f"qbcall thumbnail / faster peer = {ratio:.2f} (goal: at most 1.50) -> {'ok' if ratio <= 1.5 else 'SLOWER'}")
PY

for input in text300 text1000 scan300 scan1000; do
    pdf=$work/$input.pdf
    last=${input//[a-z]/}
    for page in 1 "$last"; do
        for state in warm cold; do
            prepare=true
            [ "$state" = cold ] && prepare="touch $pdf"
            hyperfine -N --warmup 2 --min-runs 15 --prepare "$prepare" \
                --export-json "$work/long.json" \
                "$qbcall --runtime-dir $run thumbnail $pdf $page 100 100 $work/q.bmp" \
                "mutool draw -q -w 100 -h 100 -o $work/m.ppm $pdf $page" \
                "pdftoppm -scale-to 100 -singlefile -f $page -l $page $pdf $work/p" >/dev/null
            bench_ratios "$work/long.json" 1.0 "$input page $page, $state"
        done
    done
done
