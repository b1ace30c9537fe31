#!/usr/bin/env python3
"""Writes standard_metrics.inc: metrics of the fourteen standard Type 1 fonts, read from the
AFM files of the metric-compatible URW base 35 fonts.

Usage: gen_standard_metrics.py AFM_DIR OUTPUT

Latin fonts are measured in WinAnsiEncoding (the encoding the host writes them with); Symbol
and ZapfDingbats keep their built-in encodings.
"""
import os
import sys

FONTS = [
    ("Courier", "NimbusMonoPS-Regular", False),
    ("Courier-Bold", "NimbusMonoPS-Bold", False),
    ("Courier-Oblique", "NimbusMonoPS-Italic", False),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic", False),
    ("Helvetica", "NimbusSans-Regular", False),
    ("Helvetica-Bold", "NimbusSans-Bold", False),
    ("Helvetica-Oblique", "NimbusSans-Italic", False),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic", False),
    ("Times-Roman", "NimbusRoman-Regular", False),
    ("Times-Bold", "NimbusRoman-Bold", False),
    ("Times-Italic", "NimbusRoman-Italic", False),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic", False),
    ("Symbol", "StandardSymbolsPS", True),
    ("ZapfDingbats", "D050000L", True),
]

ASCII = ("space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
         "parenright asterisk plus comma hyphen period slash zero one two three four five six "
         "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K "
         "L M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum "
         "underscore grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar "
         "braceright asciitilde").split()
HIGH = {
    0x80: "Euro", 0x82: "quotesinglbase", 0x83: "florin", 0x84: "quotedblbase",
    0x85: "ellipsis", 0x86: "dagger", 0x87: "daggerdbl", 0x88: "circumflex",
    0x89: "perthousand", 0x8A: "Scaron", 0x8B: "guilsinglleft", 0x8C: "OE", 0x8E: "Zcaron",
    0x91: "quoteleft", 0x92: "quoteright", 0x93: "quotedblleft", 0x94: "quotedblright",
    0x95: "bullet", 0x96: "endash", 0x97: "emdash", 0x98: "tilde", 0x99: "trademark",
    0x9A: "scaron", 0x9B: "guilsinglright", 0x9C: "oe", 0x9E: "zcaron", 0x9F: "Ydieresis",
}
LATIN1 = ("space exclamdown cent sterling currency yen brokenbar section dieresis copyright "
          "ordfeminine guillemotleft logicalnot hyphen registered macron degree plusminus "
          "twosuperior threesuperior acute mu paragraph periodcentered cedilla onesuperior "
          "ordmasculine guillemotright onequarter onehalf threequarters questiondown Agrave "
          "Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex "
          "Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex "
          "Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn "
          "germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave "
          "eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth ntilde ograve "
          "oacute ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex "
          "udieresis yacute thorn ydieresis").split()


def win_ansi_names():
    names = [None] * 256
    for i, n in enumerate(ASCII):
        names[0x20 + i] = n
    for code, n in HIGH.items():
        names[code] = n
    for i, n in enumerate(LATIN1):
        names[0xA0 + i] = n
    return names


def read_afm(path):
    info = {"bbox": [0, 0, 0, 0], "italic": 0.0, "cap": 0, "fixed": False}
    by_name, by_code, boxes = {}, {}, {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            key, _, rest = line.strip().partition(" ")
            if key == "FontBBox":
                info["bbox"] = [int(float(v)) for v in rest.split()]
            elif key == "ItalicAngle":
                info["italic"] = float(rest)
            elif key == "CapHeight":
                info["cap"] = int(float(rest))
            elif key == "IsFixedPitch":
                info["fixed"] = rest.strip() == "true"
            elif key == "C":
                fields = dict(p.strip().split(" ", 1) for p in line.split(";") if p.strip())
                code, width, name = int(fields["C"]), int(float(fields["WX"])), fields["N"]
                by_name[name] = width
                boxes[name] = [int(float(v)) for v in fields.get("B", "0 0 0 0").split()]
                if 0 <= code < 256:
                    by_code[code] = width
    return info, by_name, by_code, boxes


def entry(std, urw, symbolic, afm_dir):
    info, by_name, by_code, boxes = read_afm(os.path.join(afm_dir, urw + ".afm"))
    if symbolic:
        widths = [by_code.get(c, 0) for c in range(256)]
    else:
        widths = [by_name.get(n, 0) if n else 0 for n in win_ansi_names()]
    bbox = info["bbox"]
    ascent = boxes.get("d", [0, 0, 0, bbox[3]])[3]
    descent = boxes.get("p", [0, bbox[1], 0, 0])[1]
    flags = (1 if info["fixed"] else 0) | (4 if symbolic else 32)
    if info["italic"] != 0:
        flags |= 64
    if std.startswith("Times"):
        flags |= 2
    stem = 140 if "Bold" in std else 85
    rows = ",\n     ".join(", ".join(str(w) for w in widths[i:i + 16]) for i in range(0, 256, 16))
    return (f'    {{"{std}", "{urw}", {{{bbox[0]}, {bbox[1]}, {bbox[2]}, {bbox[3]}}}, '
            f'{ascent}, {descent}, {info["cap"]}, {stem}, {info["italic"]}, {flags}, '
            f'{"true" if symbolic else "false"},\n    {{{rows}}}}},\n')


def main():
    afm_dir, out = sys.argv[1], sys.argv[2]
    body = "".join(entry(s, u, sym, afm_dir) for s, u, sym in FONTS)
    with open(out, "w", encoding="ascii") as f:
        f.write("// Generated by gen_standard_metrics.py from the URW base 35 AFM files. "
                "Do not edit.\n")
        f.write(body)


if __name__ == "__main__":
    main()
