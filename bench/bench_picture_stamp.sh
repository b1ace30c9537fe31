#!/usr/bin/env bash
# The picture stamp (command 2071) through a warm qbhost and `qbcall stamp-image` on a 300-page
# A4 file, against `qpdf --overlay` of a one-page PDF holding the same picture onto the same
# file: a 600 x 300 logo (middle of the top edge, white transparent, 50 % opacity) and a
# 2000 x 2000 picture tiled over the page. Both start from a fresh copy of the file each run.
# Goals: time within 1.5x, output size within 1.2x of the peer's.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_picture_stamp
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api"
bench_need_tools qpdf hyperfine python3

bench_make_work

# The pictures as 24-bit BMPs at 72 dpi, the same pictures as one-page overlays (Flate, as ours),
# and a page of typed text; qpdf mends the hand-written xref.
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def picture(w, h):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            inside = (x // 40 + y // 30) % 3 != 0 and 20 < x % 200 < 180
            row += bytes((255, 255, 255)) if not inside else bytes(((x * 3) & 255, (y * 5) & 255, 128))
        rows.append(bytes(row))
    return rows  # top first, red green blue
def bmp(rows, path):
    w, h = len(rows[0]) // 3, len(rows)
    stride = (w * 3 + 3) // 4 * 4
    body = bytearray()
    for r in reversed(rows):
        bgr = bytearray(r)
        bgr[0::3], bgr[2::3] = r[2::3], r[0::3]
        body += bgr + b"\0" * (stride - w * 3)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    open(path, "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54) + header + body)
def pdf(objs, path):
    out = b"%PDF-1.4\n"
    for i, o in enumerate(objs):
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    out += b"trailer\n<< /Root 1 0 R /Size %d >>\n%%%%EOF\n" % (len(objs) + 1)
    open(path, "wb").write(out)
def overlay(rows, matrix, extra, path):
    w, h = len(rows[0]) // 3, len(rows)
    coded = zlib.compress(b"".join(rows))
    content = b"q /GS1 gs %s cm /Im1 Do Q" % matrix.encode()
    pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
         b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
         b"/Resources << /XObject << /Im1 5 0 R >> /ExtGState << /GS1 << %s >> >> >> >>" % extra,
         b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
         b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /BitsPerComponent 8 "
         b"/ColorSpace /DeviceRGB /Filter /FlateDecode /Mask [255 255 255 255 255 255] "
         b"/Length %d >>\nstream\n" % (w, h, len(coded)) + coded + b"\nendstream"], path)
logo, big = picture(600, 300), picture(2000, 2000)
bmp(logo, work + "/logo.bmp")
bmp(big, work + "/big.bmp")
overlay(logo, "600 0 0 300 -2 542", b"/ca 0.5 /CA 0.5", work + "/logo-raw.pdf")
overlay(big, "2000 0 0 2000 0 -1158", b"", work + "/big-raw.pdf")
lines = b"".join(b"BT /F1 10 Tf 50 %d Td (Line %d: the quick brown fox jumps over the lazy dog) Tj ET\n"
                 % (800 - 12 * i, i) for i in range(60))
pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
     b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
     b"/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
     b"<< /Length %d >>\nstream\n%s\nendstream" % (len(lines), lines)], work + "/page-raw.pdf")
PY
for f in page logo big; do qpdf --warning-exit-0 "$work/$f-raw.pdf" "$work/$f.pdf" 2>/dev/null; done
pages=()
for _ in $(seq 300); do pages+=("$work/page.pdf"); done
qpdf --empty --pages "${pages[@]}" -- "$work/base.pdf"
[ "$(qpdf --show-npages "$work/base.pdf")" = 300 ] || bench_fail "no 300-page file"

bench_start_host

# name, our options, overlay file
run_case() {
    local name=$1 options=$2 overlay=$3
    hyperfine --warmup 1 --min-runs 5 --export-json "$work/$name.json" \
        --prepare "cp $work/base.pdf $work/doc.pdf" \
        -n "qbcall stamp-image $name" \
        "$qbcall --runtime-dir $run stamp-image $work/doc.pdf $options" \
        -n "qpdf --overlay $name" \
        "qpdf $work/doc.pdf --overlay $overlay --repeat=1 -- $work/overlay.pdf"
    qpdf --check "$work/doc.pdf" >/dev/null || bench_fail "our $name output fails qpdf --check"
    python3 - "$work/$name.json" "$name" "$work/doc.pdf" "$work/overlay.pdf" <<'PY'
import json, os, sys
path, name, ours, peer = sys.argv[1:]
r = {x["command"].split(" ")[0]: x["mean"] for x in json.load(open(path))["results"]}
ratio = r["qbcall"] / r["qpdf"]
size = os.path.getsize(ours) / os.path.getsize(peer)
print(f"picture stamp {name}: qbcall {r['qbcall']*1000:.0f} ms / qpdf --overlay "
      f"{r['qpdf']*1000:.0f} ms = {ratio:.2f} (goal: at most 1.50) -> "
      f"{'ok' if ratio <= 1.5 else 'SLOWER'}; size {os.path.getsize(ours)/1e6:.2f} MB / "
      f"{os.path.getsize(peer)/1e6:.2f} MB = {size:.2f} (goal: at most 1.20) -> "
      f"{'ok' if size <= 1.2 else 'LARGER'}")
PY
}
run_case "logo" "$work/logo.bmp --layout middle-top --key 0xFFFFFF --opacity 50" "$work/logo.pdf"
run_case "tiled" "$work/big.bmp --layout tile" "$work/big.pdf"
