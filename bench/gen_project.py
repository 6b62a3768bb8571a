#!/usr/bin/python3
"""Writes a large synthetic KiCad 9 project for the packaging benchmark.

The root sheet and SHEETS-1 sub-sheets form a tree (each sheet references up
to FANOUT children through (property "Sheetfile" ...)); sub-sheets live in
sheets/.  Each sheet is padded to about SHEET_KB kilobytes with symbols,
wires, junctions and labels in KiCad 9's own layout, with fresh UUIDs and
coordinates, so that it compresses about as well as a real schematic.  The
output is the same for the same arguments (fixed seed).

Usage: bench/gen_project.py OUT_DIR SHEETS SHEET_KB [FANOUT]
"""
import os
import random
import sys

HEADER = """(kicad_sch
\t(version 20250114)
\t(generator "eeschema")
\t(generator_version "9.0")
\t(uuid "{uuid}")
\t(paper "A3")
\t(title_block
\t\t(title "{title}")
\t\t(date "2026-12-22")
\t\t(rev "{rev}")
\t\t(company "bench")
\t)
\t(lib_symbols
\t\t(symbol "Device:R"
\t\t\t(pin_numbers
\t\t\t\t(hide yes)
\t\t\t)
\t\t\t(pin_names
\t\t\t\t(offset 0)
\t\t\t)
\t\t\t(exclude_from_sim no)
\t\t\t(in_bom yes)
\t\t\t(on_board yes)
\t\t\t(property "Reference" "R"
\t\t\t\t(at 2.032 0 90)
\t\t\t\t(effects
\t\t\t\t\t(font
\t\t\t\t\t\t(size 1.27 1.27)
\t\t\t\t\t)
\t\t\t\t)
\t\t\t)
\t\t\t(symbol "R_0_1"
\t\t\t\t(rectangle
\t\t\t\t\t(start -1.016 -2.54)
\t\t\t\t\t(end 1.016 2.54)
\t\t\t\t\t(stroke
\t\t\t\t\t\t(width 0.254)
\t\t\t\t\t\t(type default)
\t\t\t\t\t)
\t\t\t\t\t(fill
\t\t\t\t\t\t(type none)
\t\t\t\t\t)
\t\t\t\t)
\t\t\t)
\t\t)
\t)
"""

SHEET = """\t(sheet
\t\t(at {x} {y})
\t\t(size 38.1 20.32)
\t\t(exclude_from_sim no)
\t\t(in_bom yes)
\t\t(on_board yes)
\t\t(dnp no)
\t\t(fields_autoplaced yes)
\t\t(stroke
\t\t\t(width 0.1524)
\t\t\t(type solid)
\t\t)
\t\t(fill
\t\t\t(color 0 0 0 0.0000)
\t\t)
\t\t(uuid "{uuid}")
\t\t(property "Sheetname" "{name}"
\t\t\t(at {x} {ny} 0)
\t\t\t(effects
\t\t\t\t(font
\t\t\t\t\t(size 1.27 1.27)
\t\t\t\t)
\t\t\t\t(justify left bottom)
\t\t\t)
\t\t)
\t\t(property "Sheetfile" "{file}"
\t\t\t(at {x} {fy} 0)
\t\t\t(effects
\t\t\t\t(font
\t\t\t\t\t(size 1.27 1.27)
\t\t\t\t)
\t\t\t\t(justify left top)
\t\t\t)
\t\t)
\t)
"""

SYMBOL = """\t(symbol
\t\t(lib_id "Device:R")
\t\t(at {x} {y} 0)
\t\t(unit 1)
\t\t(exclude_from_sim no)
\t\t(in_bom yes)
\t\t(on_board yes)
\t\t(dnp no)
\t\t(uuid "{uuid}")
\t\t(property "Reference" "R{ref}"
\t\t\t(at {x2} {y} 90)
\t\t\t(effects
\t\t\t\t(font
\t\t\t\t\t(size 1.27 1.27)
\t\t\t\t)
\t\t\t)
\t\t)
\t\t(property "Value" "{value}"
\t\t\t(at {x3} {y} 90)
\t\t\t(effects
\t\t\t\t(font
\t\t\t\t\t(size 1.27 1.27)
\t\t\t\t)
\t\t\t)
\t\t)
\t\t(pin "1"
\t\t\t(uuid "{pin1}")
\t\t)
\t\t(pin "2"
\t\t\t(uuid "{pin2}")
\t\t)
\t)
"""

WIRE = """\t(wire
\t\t(pts
\t\t\t(xy {x} {y}) (xy {x2} {y})
\t\t)
\t\t(stroke
\t\t\t(width 0)
\t\t\t(type default)
\t\t)
\t\t(uuid "{uuid}")
\t)
"""

JUNCTION = """\t(junction
\t\t(at {x} {y})
\t\t(diameter 0)
\t\t(color 0 0 0 0)
\t\t(uuid "{uuid}")
\t)
"""

LABEL = """\t(label "{name}"
\t\t(at {x} {y} 0)
\t\t(effects
\t\t\t(font
\t\t\t\t(size 1.27 1.27)
\t\t\t)
\t\t\t(justify left bottom)
\t\t)
\t\t(uuid "{uuid}")
\t)
"""

VALUES = ["10k", "4k7", "100R", "1M", "220R", "47k", "2k2", "330R"]


class Sheet:
    def __init__(self, rng):
        self.rng = rng

    def uuid(self):
        h = "%032x" % self.rng.getrandbits(128)
        return "%s-%s-4%s-a%s-%s" % (h[:8], h[8:12], h[13:16], h[17:20], h[20:])

    def coord(self):
        return "%.2f" % (self.rng.randrange(0, 16000) * 0.0254 * 50)

    def body(self, target):
        parts, size, n = [], 0, 0
        while size < target:
            r = self.rng
            x, y = self.coord(), self.coord()
            kind = n % 4
            if kind == 0:
                text = SYMBOL.format(x=x, y=y, x2=x, x3=x, uuid=self.uuid(), ref=n,
                                     value=r.choice(VALUES), pin1=self.uuid(), pin2=self.uuid())
            elif kind == 1:
                text = WIRE.format(x=x, y=y, x2=self.coord(), uuid=self.uuid())
            elif kind == 2:
                text = JUNCTION.format(x=x, y=y, uuid=self.uuid())
            else:
                text = LABEL.format(name="N%d" % r.randrange(1000), x=x, y=y, uuid=self.uuid())
            parts.append(text)
            size += len(text)
            n += 1
        return "".join(parts)


def main():
    out, sheets, sheet_kb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    fanout = int(sys.argv[4]) if len(sys.argv) > 4 else 8
    rng = random.Random(1234)
    gen = Sheet(rng)
    os.makedirs(os.path.join(out, "sheets"), exist_ok=True)
    for i in range(sheets):
        children = range(i * fanout + 1, min(i * fanout + fanout + 1, sheets))
        prefix = "sheets/" if i == 0 else ""
        text = [HEADER.format(uuid=gen.uuid(), title="sheet %d" % i, rev=i % 10)]
        for k, c in enumerate(children):
            x, y = "%.2f" % (25.4 + 45.72 * (k % 6)), "%.2f" % (25.4 + 30.48 * (k // 6))
            text.append(SHEET.format(x=x, y=y, ny=y, fy=y, uuid=gen.uuid(), name="s%05d" % c,
                                     file="%ss%05d.kicad_sch" % (prefix, c)))
        so_far = sum(len(t) for t in text)
        text.append(gen.body(sheet_kb * 1024 - so_far - 40))
        text.append('\t(sheet_instances\n\t\t(path "/"\n\t\t\t(page "1")\n\t\t)\n\t)\n)\n')
        path = os.path.join(out, "bench.kicad_sch" if i == 0 else "sheets/s%05d.kicad_sch" % i)
        with open(path, "w") as f:
            f.write("".join(text))
    with open(os.path.join(out, "bench.kicad_pro"), "w") as f:
        f.write('{\n  "meta": {\n    "filename": "bench.kicad_pro",\n    "version": 3\n  }\n}\n')
    with open(os.path.join(out, "bench.kicad_dru"), "w") as f:
        f.write("(version 1)\n")


if __name__ == "__main__":
    main()
