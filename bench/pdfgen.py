#!/usr/bin/env python3
"""Test PDFs for the benchmarks (a helper, not a benchmark).

pdfgen.py text PAGES OUT [SEED]  Letter pages of Helvetica text, rules and filled boxes
pdfgen.py scan PAGES OUT [SEED]  A4 pages each holding a 1-bit 300 dpi image (Flate), as scans are

Pages hang from a balanced tree of /Pages nodes of at most 16 kids, as writers make them, so
that a page is found without reading the others.
"""
import random
import sys
import zlib


def text_page(rng):
    ops = ["0.2 0.3 0.8 rg 50 700 %d 40 re f" % rng.randint(100, 500),
           "BT /F1 10 Tf 12 TL 50 680 Td"]
    for _ in range(50):
        words = " ".join("".join(rng.choice("abcdefghijklmnopqrstuvwxyz")
                                 for _ in range(rng.randint(2, 9))) for _ in range(12))
        ops.append("(%s) '" % words)
    ops.append("ET 0 g 1 w 50 60 m 562 60 l S")
    return "\n".join(ops).encode()


def scan_image(rng, width, height):
    # White paper with black "lines of text": bands of rows drawn from a few dark patterns.
    row_bytes = (width + 7) // 8
    patterns = []
    for _ in range(8):
        row = bytearray(row_bytes)
        x = 25
        while x < row_bytes - 25:
            n = rng.randint(1, 6)
            for i in range(n):
                row[x + i] = rng.choice((0xFF, 0xF0, 0x3C, 0x0F))
            x += n + rng.randint(1, 4)
        patterns.append(bytes(row))
    white = b"\x00" * row_bytes
    rows = []
    for y in range(height):
        band = (y // 40) % 2 == 0 and 150 < y < height - 150
        rows.append(rng.choice(patterns) if band else white)
    return zlib.compress(b"".join(rows), 6)


def build(kind, pages, seed):
    rng = random.Random(seed)
    objects = {}  # number -> bytes (body)
    next_number = [1]

    def new_object():
        n = next_number[0]
        next_number[0] += 1
        return n

    catalog = new_object()
    root = new_object()
    font = new_object()
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    images = []
    if kind == "scan":
        images = [scan_image(rng, 2480, 3508) for _ in range(4)]
    leaves = []
    for i in range(pages):
        page = new_object()
        content = new_object()
        if kind == "text":
            data = text_page(rng)
            resources = b"<< /Font << /F1 %d 0 R >> >>" % font
            box = b"[0 0 612 792]"
        else:
            image = new_object()
            coded = images[i % len(images)]
            objects[image] = (b"<< /Type /XObject /Subtype /Image /Width 2480 /Height 3508 "
                              b"/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0] "
                              b"/Filter /FlateDecode /Length %d >>\nstream\n" % len(coded)
                              + coded + b"\nendstream")
            data = b"q 595 0 0 842 0 0 cm /Im0 Do Q"
            resources = b"<< /XObject << /Im0 %d 0 R >> >>" % image
            box = b"[0 0 595 842]"
        objects[content] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
        leaves.append((page, resources, box, content))

    # Balanced tree: group kids by 16 until one node is left, which becomes the root.
    level = [(n, 1, ("page", r, b, c)) for n, r, b, c in leaves]
    parents = {}
    while len(level) > 16:
        grouped = []
        for start in range(0, len(level), 16):
            node = new_object()
            kids = level[start:start + 16]
            for kid in kids:
                parents[kid[0]] = node
            grouped.append((node, sum(k[1] for k in kids), ("node", kids)))
        level = grouped
    for kid in level:
        parents[kid[0]] = root

    def emit(entry):
        number, count, what = entry
        if what[0] == "page":
            _, resources, box, content = what
            objects[number] = (b"<< /Type /Page /Parent %d 0 R /MediaBox %s /Resources %s "
                               b"/Contents %d 0 R >>" % (parents[number], box, resources, content))
            return
        kids = what[1]
        objects[number] = (b"<< /Type /Pages /Parent %d 0 R /Kids [%s] /Count %d >>" % (
            parents[number], b" ".join(b"%d 0 R" % k[0] for k in kids), count))
        for kid in kids:
            emit(kid)

    for entry in level:
        emit(entry)
    objects[root] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k[0] for k in level), pages)
    objects[catalog] = b"<< /Type /Catalog /Pages %d 0 R >>" % root

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    count = next_number[0]
    offsets = [0] * count
    for n in range(1, count):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % count
    for n in range(1, count):
        out += b"%010d 00000 n \n" % offsets[n]
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, catalog, xref)
    return bytes(out)


def main():
    if len(sys.argv) not in (4, 5) or sys.argv[1] not in ("text", "scan"):
        sys.exit(__doc__)
    seed = int(sys.argv[4]) if len(sys.argv) == 5 else 1
    with open(sys.argv[3], "wb") as f:
        f.write(build(sys.argv[1], int(sys.argv[2]), seed))


if __name__ == "__main__":
    main()
