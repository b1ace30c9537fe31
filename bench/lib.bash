# Sourced by the benchmarks that drive a warm qbhost (not a benchmark itself, hence not *.sh, which
# scripts/bench runs). The caller sets `bench` (its name for messages) and has cd'ed to the repo.
build=${QB_BUILD:-build-release}
qbhost=$build/bin/qbhost
qbcall=$build/bin/qbcall
host=""

bench_fail() {
    echo "$bench: $*" >&2
    exit 1
}

# Programs must be built and executable; other built files (plug-ins) must exist.
bench_need_programs() {
    for program in "$@"; do [ -x "$program" ] || bench_fail "$program not built"; done
}
bench_need_files() {
    for file in "$@"; do [ -e "$file" ] || bench_fail "$file not built"; done
}
bench_need_tools() {
    for tool in "$@"; do command -v "$tool" >/dev/null || bench_fail "$tool missing"; done
}

# A scratch folder $work, and the host's runtime folder $run, removed on exit together with the
# host, if one was started. $run is in memory where the system offers it, as $XDG_RUNTIME_DIR is
# in a login session (the call area is a file there).
bench_make_work() {
    work=$(mktemp -d)
    run=$(mktemp -d -p "${XDG_RUNTIME_DIR:-/dev/shm}" qbbench.XXXXXX 2>/dev/null) ||
        run=$(mktemp -d -p "$work")
    trap bench_cleanup EXIT
}
bench_cleanup() {
    if [ -n "$host" ]; then
        timeout 5 "$qbhost" ctl --runtime-dir "$run" quit >/dev/null 2>&1 ||
            kill "$host" 2>/dev/null || true
        wait "$host" 2>/dev/null || true
    fi
    rm -rf "$work" "$run"
}

# Starts qbhost on $build/plugins with its runtime folder $run and waits for "ready".
bench_start_host() {
    chmod 700 "$run"
    "$qbhost" --plugins "$build/plugins" --runtime-dir "$run" >"$work/host.log" 2>&1 &
    host=$!
    for _ in $(seq 100); do
        grep -q ready "$work/host.log" && break
        sleep 0.1
    done
    grep -q ready "$work/host.log" || bench_fail "qbhost did not start"
}

# A one-page PDF of the given content stream, A4 (or WIDTH x HEIGHT points), with Helvetica as
# /F1; written by hand, then qpdf mends the cross-reference table.
bench_page_pdf() {
    local content=$1 out=$2 width=${3:-595} height=${4:-842}
    python3 - "$content" "$out.raw" "$width" "$height" <<'PY'
import sys
content, path, width, height = sys.argv[1:]
objs = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Contents 4 0 R "
    "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"
    % (width, height),
    "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
]
out = "%PDF-1.4\n"
for i, o in enumerate(objs):
    out += "%d 0 obj\n%s\nendobj\n" % (i + 1, o)
out += "trailer\n<< /Root 1 0 R /Size 5 >>\n%%EOF\n"
open(path, "w").write(out)
PY
    qpdf --warning-exit-0 "$out.raw" "$out" 2>/dev/null
    rm -f "$out.raw"
}

# sixty lines of typed text, the content of a typical text page
bench_text_lines() {
    python3 -c 'print("".join("BT /F1 10 Tf 50 %d Td (Line %d: the quick brown fox jumps over '\
'the lazy dog) Tj ET\n" % (750 - 12 * i, i) for i in range(60)))'
}

# A file of PAGES pages of typed text (A4, or WIDTH x HEIGHT points) at OUT.
bench_text_file() {
    local pages=$1 out=$2 width=${3:-595} height=${4:-842}
    bench_page_pdf "$(bench_text_lines)" "$out.page" "$width" "$height"
    local list=()
    for _ in $(seq "$pages"); do list+=("$out.page"); done
    qpdf --empty --pages "${list[@]}" -- "$out"
    rm -f "$out.page"
    [ "$(qpdf --show-npages "$out")" = "$pages" ] || bench_fail "no $pages-page file"
}

# Long PDFs in $work: text300.pdf, text1000.pdf (Letter pages of text) and scan300.pdf,
# scan1000.pdf (A4 pages each holding a 1-bit 300 dpi image), in balanced page trees.
bench_make_long_pdfs() {
    for kind in text scan; do
        for pages in 300 1000; do
            python3 bench/pdfgen.py "$kind" "$pages" "$work/$kind$pages.pdf"
        done
    done
}

# Prints the median of each command of a hyperfine JSON export and the ratio of the first to each
# of the others: bench_ratios JSON GOAL LABEL. The goal is checked against the first peer.
bench_ratios() {
    python3 - "$@" <<'PY'
import json, statistics, sys
path, goal, label = sys.argv[1], float(sys.argv[2]), sys.argv[3]
results = json.load(open(path))["results"]
med = [(r["command"], statistics.median(r["times"])) for r in results]
ours = med[0][1]
line = [f"{label}: ours {ours * 1000:.1f} ms"]
for name, t in med[1:]:
    line.append(f"{name.split()[0]} {t * 1000:.1f} ms ({ours / t:.2f}x)")
ratio = ours / med[1][1]
line.append(f"goal {goal:.2f}x -> {'ok' if ratio <= goal else 'SLOWER'}")
print("; ".join(line))
PY
}
