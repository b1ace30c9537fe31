#!/usr/bin/env bash
# Combining ten 300-dpi CCITT Group 4 pages into one multi-page TIFF: `plexi combine` against
# libtiff's `tiffcp` on the same inputs. The goal is to stay within 1.3 times tiffcp's time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QB_BUILD:-build-release}
plexi=$build/bin/plexi
[ -x "$plexi" ] || { echo "bench_plexi_combine: $plexi not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A4 at 300 dpi with lines of "text": words of 8-pixel glyphs drawn from a small random font, so
# that the Group 4 coder sees the edges a scanned text page has.
python3 - "$work" <<'PY'
import random, sys
width, height, stride = 2480, 3508, 2480 // 8
font = random.Random(99)
glyphs = [bytes(font.choice([0x3C, 0x66, 0x7E, 0x18, 0x42, 0x81, 0xC3, 0x00]) for _ in range(24))
          for _ in range(48)]
for n in range(10):
    rng = random.Random(n)
    rows = bytearray(stride * height)
    for top in range(150, height - 150, 40):
        column = 20
        while column < stride - 40:
            for _ in range(rng.randint(2, 9)):
                glyph = rng.choice(glyphs)
                for y in range(24):
                    rows[(top + y) * stride + column] = glyph[y]
                column += 1
            column += 1
    with open(f"{sys.argv[1]}/page{n}.pbm", "wb") as f:
        f.write(b"P4\n%d %d\n" % (width, height))
        f.write(rows)
PY
for n in 0 1 2 3 4 5 6 7 8 9; do
    convert "$work/page$n.pbm" -density 300 -units PixelsPerInch -compress Group4 "$work/page$n.tif"
    rm "$work/page$n.pbm"
done
inputs=$(printf "$work/page%d.tif " 0 1 2 3 4 5 6 7 8 9)

hyperfine --warmup 2 --min-runs 10 --export-json "$work/result.json" \
    -n "plexi combine" "$plexi combine $work/plexi.tif $inputs" \
    -n "tiffcp" "tiffcp $inputs $work/tiffcp.tif"

python3 - "$work/result.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ratio = results["plexi combine"] / results["tiffcp"]
print(f"plexi combine / tiffcp = {ratio:.2f} (goal: at most 1.30) -> {'ok' if ratio <= 1.3 else 'SLOWER'}")
PY
