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
