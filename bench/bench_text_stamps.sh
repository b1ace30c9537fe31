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

# A page of typed text, and pages that hold only the number or only the three texts.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def pdf(content, path):
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
    ]
    out = "%PDF-1.4\n"
    for i, o in enumerate(objs):
        out += "%d 0 obj\n%s\nendobj\n" % (i + 1, o)
    out += "trailer\n<< /Root 1 0 R /Size 5 >>\n%%EOF\n"
    open(path, "w").write(out)
lines = "".join("BT /F1 10 Tf 50 %d Td (Line %d: the quick brown fox jumps over the lazy dog) Tj ET\n"
                % (800 - 12 * i, i) for i in range(60))
pdf(lines, work + "/page-raw.pdf")
pdf("/Korv_pagenum BMC q BT /F1 10 Tf 280 28 Td (Page 1) Tj ET Q EMC", work + "/number-raw.pdf")
pdf("/Korv_Hd_Left BMC q BT /F1 10 Tf 28 800 Td (Minutes) Tj ET Q EMC\n"
    "/Korv_Hd_Right BMC q BT /F1 10 Tf 500 800 Td (Draft) Tj ET Q EMC\n"
    "/Korv_Ft_Center BMC q BT /F1 10 Tf 290 28 Td (- 1 -) Tj ET Q EMC", work + "/texts-raw.pdf")
PY
for name in page number texts; do
    qpdf --warning-exit-0 "$work/$name-raw.pdf" "$work/$name.pdf" 2>/dev/null
done
pages=()
for _ in $(seq 300); do pages+=("$work/page.pdf"); done
qpdf --empty --pages "${pages[@]}" -- "$work/base.pdf"
[ "$(qpdf --show-npages "$work/base.pdf")" = 300 ] || bench_fail "no 300-page file"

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
