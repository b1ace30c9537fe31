#!/usr/bin/env bash
# The composite stamping job (command 3000) through a warm qbhost on a 300-page A4 file: a mask,
# page numbers, a header and a footer, a text stamp and a picture stamp in one call, against
# the five single commands one after another on the same file (goal: the job at least 2x
# faster), and against `qpdf --overlay` of a one-page PDF holding the same marks, made by the
# same job on an empty page (goal: within 2x). Each run starts from a fresh copy of the file.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=bench_composite
source bench/lib.bash
bench_need_programs "$qbhost" "$qbcall"
bench_need_files "$build/plugins/qbsupport.api"
bench_need_tools qpdf hyperfine python3

bench_make_work
bench_text_file 300 "$work/base.pdf"
bench_page_pdf " " "$work/marks.pdf"
# A 600 x 300 logo, 24-bit BMP at 72 dpi, white around coloured bars.
python3 - "$work/logo.bmp" <<'PY'
import struct, sys
w, h = 600, 300
body = b"".join(b"".join(b"\xff\xff\xff" if (x // 40 + y // 30) % 3 == 0 else
                         bytes((128, (y * 5) & 255, (x * 3) & 255)) for x in range(w))
                for y in range(h))
header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54) + header + body)
PY

# The job's 95 fields for PDF into `fields`: numbers "Page n" bottom right, header "Minutes" /
# "Draft", footer "- n -", "RECEIVED" at 30 degrees, the logo in the middle of the top edge at
# 50 % with white transparent, one centre mask.
job_fields() {
    local number=(9 655360 655360 655360 Helvetica "Page " "")
    fields=("$1" 0 1 1 0 -1 "${number[@]}" "${number[@]}" 0 0
        1 0 -1 1 0 ""
        Helvetica 655360 Minutes 983040 "" 0 Draft 983040 983040
        Helvetica 655360 "" 983040 "- %d -" 0 "" 983040 983040 0
        1 RECEIVED "" 3145728 30 16711680 0 50 0 qbcall_text 0 0 -1 0
        1 6 16777215 9 50 "$work/logo.bmp" Korv_Picture 0 0 -1 0
        0 0 0 0 0 0 0 0 0 0 0 0
        1 0 -1 0 1 1 5 100 200 300 150)
}

bench_start_host
call="$qbcall --runtime-dir $run"
job_fields "$work/marks.pdf"
$call 3000 "${fields[@]}" >/dev/null || bench_fail "the job failed on the one-page file"
job_fields "$work/doc.pdf"
job="$call 3000 $(printf '%q ' "${fields[@]}")"
singles="$call mask $work/doc.pdf 1 -1 5:100,200,300,150 &&
    $call number-pages $work/doc.pdf --position bottom-right --prefix 'Page ' &&
    $call header-footer $work/doc.pdf --header-left Minutes --header-right Draft \
        --footer-centre '- %d -' --format &&
    $call stamp-text $work/doc.pdf RECEIVED --angle 30 --fill 0xFF0000 --transparency 50 &&
    $call stamp-image $work/doc.pdf $work/logo.bmp --layout middle-top --key 0xFFFFFF \
        --opacity 50"

hyperfine --warmup 1 --min-runs 5 --export-json "$work/composite.json" \
    --prepare "cp $work/base.pdf $work/doc.pdf" \
    -n "job" "$job" \
    -n "singles" "$singles" \
    -n "overlay" "qpdf $work/doc.pdf --overlay $work/marks.pdf --repeat=1 -- $work/overlay.pdf"
qpdf --check "$work/doc.pdf" >/dev/null || bench_fail "our output fails qpdf --check"

python3 - "$work/composite.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
speedup = r["singles"] / r["job"]
ratio = r["job"] / r["overlay"]
print(f"composite job: {r['job']*1000:.0f} ms; five single commands {r['singles']*1000:.0f} ms "
      f"= {speedup:.2f}x faster (goal: at least 2.00) -> {'ok' if speedup >= 2 else 'SLOWER'}")
print(f"composite job / qpdf --overlay {r['overlay']*1000:.0f} ms = {ratio:.2f} "
      f"(goal: at most 2.00) -> {'ok' if ratio <= 2 else 'SLOWER'}")
PY
