"""grix --collect on real project trees: which files the sheet walk chooses,
as the log record lists them and as the archive holds them.

The bundled example is also read here with a small S-expression reader of the
test's own, so the hierarchy grix follows is checked against one worked out
independently, and the example is checked to be what it claims to be.
"""
import json
import os
import re
import resource
import unittest
import zipfile

import zipcheck
from sandbox import SOURCE_DIR, SandboxTest


def built_with_asan():
    """True when the program under test carries AddressSanitizer, whose shadow
    memory no address-space limit leaves room for."""
    cache = os.path.join(os.environ.get("GRIX_BUILD_DIR", ""), "CMakeCache.txt")
    try:
        with open(cache) as f:
            return "GRIX_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False

EXAMPLES = os.path.join(SOURCE_DIR, "examples")


def sch(*refs, version="20250114"):
    """A small KiCad 9 schematic whose sheet symbols name `refs`."""
    body = "".join('\t(sheet\n\t\t(at 50.8 50.8)\n\t\t(property "Sheetname" "s%d"\n\t\t)\n'
                   '\t\t(property "Sheetfile" "%s"\n\t\t)\n\t)\n' % (i, r) for i, r in enumerate(refs))
    return '(kicad_sch\n\t(version %s)\n\t(generator "eeschema")\n%s)\n' % (version, body)


# ------------------------------------------------------------ log record


def collect_record(log):
    """The report of the last --collect record in the log: (ok, report)."""
    m = list(re.finditer(r"\] COLLECT (OK|FAILED)\n--collect .*?  root=.*?\n\n(.*?)\n----", log, re.S))
    assert m, "no COLLECT record in the log:\n" + log
    return m[-1].group(1) == "OK", m[-1].group(2)


BLOCKS = {
    "sheet(s) live OUTSIDE the project dir": "outside",
    "outside sheet(s) renamed, their file name was taken": "renamed",
    "file(s) skipped, not KiCad schematics": "skipped",
    "sheet(s) missing, not sent": "missing",
    "sheet(s) could not be read, not sent": "unreadable",
    "project file(s) left out": "left_out",
}


def parse_listing(report):
    """Splits the walk's listing off the report into its parts: the count,
    the names shown, the "... and N more" figure, and each titled block as
    <kind>_count and <kind> (its lines)."""
    m = re.match(r"files to submit \((\d+), sheet hierarchy followed\):((?:\n.*?)?)\n\n(?! )", report, re.S)
    assert m, "no listing in:\n" + report
    listing = {"count": int(m.group(1)), "names": [], "more": 0, "rest": report[m.end():]}
    for kind in BLOCKS.values():
        listing[kind + "_count"], listing[kind] = 0, []
    blocks = m.group(2).split("\n\n")
    for line in filter(None, blocks[0].split("\n")):
        more = re.fullmatch(r"  \.\.\. and (\d+) more", line)
        if more:
            listing["more"] = int(more.group(1))
        else:
            assert line.startswith("  ") and not line.startswith("   "), line
            listing["names"].append(line[2:])
    for block in blocks[1:]:
        lines = block.splitlines()
        title = re.fullmatch(r"  (\d+) (.*):", lines[0])
        assert title and title.group(2) in BLOCKS, "unknown block: %r" % block
        kind = BLOCKS[title.group(2)]
        listing[kind + "_count"] = int(title.group(1))
        for line in lines[1:]:
            assert line.startswith("    "), line
            listing[kind].append(line[4:])
    return listing


# ------------------------------------------------------------ an independent reader of the example


def sexpr(text):
    """Parses KiCad's S-expression text into nested lists; strings stay str,
    atoms become ('atom', text)."""
    stack, i = [[]], 0
    while i < len(text):
        c = text[i]
        if c in " \t\r\n":
            i += 1
        elif c == "(":
            stack.append([])
            i += 1
        elif c == ")":
            done = stack.pop()
            stack[-1].append(done)
            i += 1
        elif c == '"':
            j, value = i + 1, []
            while text[j] != '"':
                if text[j] == "\\":
                    j += 1
                value.append(text[j])
                j += 1
            stack[-1].append("".join(value))
            i = j + 1
        else:
            j = i
            while text[j] not in ' \t\r\n()"':
                j += 1
            stack[-1].append(("atom", text[i:j]))
            i = j
    assert len(stack) == 1 and len(stack[0]) == 1, "unbalanced"
    return stack[0][0]


def head(form):
    return form[0][1] if isinstance(form, list) and form and isinstance(form[0], tuple) else None


def children(form, name):
    return [f for f in form if head(f) == name]


def sheet_files(tree):
    """(Sheetname, Sheetfile, instance count) of every sheet symbol of a parsed sheet."""
    out = []
    for sheet in children(tree, "sheet"):
        props = {p[1]: p[2] for p in children(sheet, "property")}
        paths = [p for inst in children(sheet, "instances") for proj in children(inst, "project")
                 for p in children(proj, "path")]
        out.append((props["Sheetname"], props["Sheetfile"], len(paths)))
    return out


class ExampleProject(SandboxTest):
    def test_example_is_a_kicad9_hierarchy_grix_packs_whole(self):
        # Worked out here: the hierarchy as KiCad would open it.
        uses, depth, order = {}, {}, []

        def visit(rel, level):
            depth[rel] = max(depth.get(rel, 0), level)
            if rel in order:
                return
            order.append(rel)
            with open(os.path.join(EXAMPLES, rel)) as f:
                text = f.read()
            self.assertTrue(text.startswith('(kicad_sch\n\t(version 20250114)\n\t(generator "eeschema")\n'
                                            '\t(generator_version "9.0")\n\t(uuid "'), rel)
            tree = sexpr(text)
            self.assertEqual(head(tree), "kicad_sch")
            self.assertTrue(children(tree, "lib_symbols"), rel)
            for _, file, instances in sheet_files(tree):
                self.assertGreater(instances, 0)
                sub = os.path.normpath(os.path.join(os.path.dirname(rel), file))
                uses[sub] = uses.get(sub, 0) + 1
                visit(sub, level + 1)

        visit("amp.kicad_sch", 1)
        self.assertGreaterEqual(max(depth.values()), 3, depth)
        self.assertIn(2, uses.values(), "one sub-sheet used by two sheet symbols")
        self.assertTrue(any("/" in rel for rel in order), "one sheet in a subfolder")
        parts = set()
        for rel in order:
            with open(os.path.join(EXAMPLES, rel)) as f:
                tree = sexpr(f.read())
            parts |= {s[1][1] for s in children(tree, "symbol") if head(s[1]) == "lib_id"}
            self.assertTrue(children(tree, "wire"), rel)
        self.assertTrue({"Device:R", "Device:C"} <= parts, parts)
        with open(os.path.join(EXAMPLES, "amp.kicad_pro")) as f:
            self.assertEqual(json.load(f)["meta"]["filename"], "amp.kicad_pro")
        with open(os.path.join(EXAMPLES, "amp.kicad_dru")) as f:
            self.assertTrue(f.read().startswith("(version 1)\n"))

        r = self.box.run("--collect", EXAMPLES, "amp.kicad_sch")
        self.assertEqual(r.returncode, 0, r)
        ok, report = collect_record(self.box.log())
        self.assertTrue(ok)
        listing = parse_listing(report)
        self.assertEqual(listing["count"], len(order) + 2)
        self.assertEqual(sorted(listing["names"][:len(order)]), sorted(order))
        self.assertEqual(listing["names"][0], "amp.kicad_sch")
        self.assertEqual(sorted(listing["names"][len(order):]), ["amp.kicad_dru", "amp.kicad_pro"])
        self.assertEqual((listing["outside"], listing["skipped"]), ([], []))
        self.assertTrue(listing["rest"].startswith("ARCHIVE WRITTEN\n"), listing["rest"])
        zipcheck.check(self, self.box.archive("amp"),
                       [(n, os.path.join(EXAMPLES, n)) for n in listing["names"]])

    def test_relative_project_dir_and_backslash_root_name(self):
        r = self.box.run("--collect", "examples", "power\\regulator.kicad_sch", cwd=SOURCE_DIR)
        self.assertEqual(r.returncode, 0, r)
        listing = parse_listing(collect_record(self.box.log())[1])
        self.assertEqual(listing["names"][0], "power/regulator.kicad_sch")
        self.assertEqual(sorted(listing["names"][1:]), ["amp.kicad_dru", "amp.kicad_pro"])
        zipcheck.check(self, self.box.archive("regulator"),
                       [(n, os.path.join(EXAMPLES, n)) for n in listing["names"]])


class MadeTrees(SandboxTest):
    def test_only_schematics_leave_the_machine(self):
        # A downloaded project that points at the user's key, a French KiCad 6
        # sub-sheet, and an absolute reference to a shared sheet.
        self.box.write("home/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAA\n")
        shared = self.box.write("lib/shared.kicad_sch", sch())
        proj = self.box.mkdir("home/projects/amp")
        self.box.write("home/projects/amp/amp.kicad_sch",
                       sch("../../.ssh/id_rsa", "ancien.kicad_sch", shared))
        self.box.write("home/projects/amp/ancien.kicad_sch",
                       '(kicad_sch (version 20211123) (generator eeschema)\n'
                       '  (sheet (at 50.8 50.8) (size 38.1 20.32)\n'
                       '    (property "Nom de feuille" "Filtre" (id 0) (at 50.8 50 0))\n'
                       '    (property "Fichier de feuille" "filtre.kicad_sch" (id 1) (at 50.8 72 0)))\n'
                       '  (symbol (lib_id "Device:R") (at 96 101 0) (unit 1)\n'
                       '    (property "Reference" "R1" (id 0) (at 99 100 0))\n'
                       '    (property "Value" "valeur.kicad_sch" (id 1) (at 99 103 0))))\n')
        self.box.write("home/projects/amp/filtre.kicad_sch", sch(version="20211123"))
        self.box.write("home/projects/amp/valeur.kicad_sch", sch())
        self.box.write("home/projects/amp/amp.kicad_pro", '{"meta": {"filename": "amp.kicad_pro"}}\n')

        r = self.box.run("--collect", proj, "amp.kicad_sch")
        self.assertEqual(r.returncode, 0, r)
        listing = parse_listing(collect_record(self.box.log())[1])
        self.assertEqual(listing["names"], ["amp.kicad_sch", "shared.kicad_sch", "ancien.kicad_sch",
                                            "filtre.kicad_sch", "amp.kicad_pro"])
        self.assertEqual(listing["outside"], [os.path.realpath(shared)])
        key = os.path.realpath(os.path.join(self.box.home, ".ssh/id_rsa"))
        self.assertEqual((listing["skipped_count"], listing["skipped"]), (1, [key]))
        expected = [(n, shared if n == "shared.kicad_sch" else os.path.join(proj, n)) for n in listing["names"]]
        infos = zipcheck.check(self, self.box.archive("amp"), expected)
        self.assertNotIn("id_rsa", [i.filename for i in infos])

    def test_many_sheets_and_outside_sheets_are_capped_in_the_listing(self):
        refs = ["s%02d.kicad_sch" % i for i in range(10)] + ["../o%d/x.kicad_sch" % i for i in range(5)]
        for i in range(10):
            self.box.write("p/proj/s%02d.kicad_sch" % i, sch())
        for i in range(5):
            self.box.write("p/o%d/x.kicad_sch" % i, sch())
        self.box.write("p/proj/top.kicad_sch", sch(*refs))
        r = self.box.run("--collect", os.path.join(self.box.root, "p/proj"), "top.kicad_sch")
        self.assertEqual(r.returncode, 0, r)
        listing = parse_listing(collect_record(self.box.log())[1])
        self.assertEqual((listing["count"], len(listing["names"]), listing["more"]), (16, 12, 4))
        outside = [os.path.realpath(os.path.join(self.box.root, "p/o%d/x.kicad_sch" % i)) for i in range(4, -1, -1)]
        self.assertEqual((listing["outside_count"], listing["outside"]), (5, outside[:4]))
        with zipfile.ZipFile(self.box.archive("top")) as zf:
            names = zf.namelist()
        self.assertEqual(names[:12], listing["names"])
        # Outside sheets travel under flat names, and no two members share one.
        self.assertEqual(names[1:6], ["x.kicad_sch", "x~2.kicad_sch", "x~3.kicad_sch",
                                              "x~4.kicad_sch", "x~5.kicad_sch"])
        self.assertEqual(listing["renamed"], ["%s -> x~%d.kicad_sch" % (outside[i], i + 1) for i in range(1, 5)])
        self.assertEqual(len(names), 16)

    def test_a_wrong_root_sheet_fails_and_keeps_the_earlier_archive(self):
        proj = self.box.mkdir("p/amp")
        self.box.write("p/amp/amp.kicad_sch", sch("sub.kicad_sch"))
        self.box.write("p/amp/sub.kicad_sch", sch())
        self.box.write("p/amp/notes/amp.kicad_sch", "this is not a schematic\n")
        self.box.write("p/amp/amp.kicad_pro", "{}\n")
        self.box.write("p/amp.kicad_sch", sch())
        self.assertEqual(self.box.run("--collect", proj, "amp.kicad_sch").returncode, 0)
        with open(self.box.archive("amp"), "rb") as f:
            earlier = f.read()
        real = os.path.realpath(proj)
        outside = os.path.join(self.box.root, "p/amp.kicad_sch")
        # Each root sheet's stem is amp, so each run would write amp.zip.
        cases = [
            ("nothere/amp.kicad_sch", real + "/nothere/amp.kicad_sch does not exist"),
            ("notes/amp.kicad_sch", real + "/notes/amp.kicad_sch is not a KiCad schematic"),
            (outside, os.path.realpath(outside) + " lies outside the project folder " + real),
        ]
        for root, reason in cases:
            r = self.box.run("--collect", proj, root)
            self.assertEqual(r.returncode, 1, (root, self.box.log()))
            ok, report = collect_record(self.box.log())
            self.assertFalse(ok)
            self.assertEqual(report, "Nothing packed: the root sheet " + reason + ".")
        with open(self.box.archive("amp"), "rb") as f:
            self.assertEqual(f.read(), earlier)
        self.assertEqual(os.listdir(os.path.dirname(self.box.archive("amp"))), ["amp.zip"])
        r = self.box.run("--collect", os.path.join(self.box.root, "p/amp/../amp"), os.path.join(real, "amp.kicad_sch"))
        self.assertEqual(r.returncode, 0, self.box.log())
        self.assertEqual(parse_listing(collect_record(self.box.log())[1])["names"],
                         ["amp.kicad_sch", "sub.kicad_sch", "amp.kicad_pro"])

    def test_nothing_but_the_design_travels_and_all_else_is_named(self):
        key = self.box.write("home/.ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAA\n")
        proj = self.box.mkdir("home/projects/top")
        self.box.write("home/projects/top/top.kicad_sch",
                       sch("missing.kicad_sch", "Power.kicad_sch", "power.kicad_sch", "back\\\\slash.kicad_sch"))
        for name in ("Power.kicad_sch", "power.kicad_sch", "back\\slash.kicad_sch"):
            self.box.write("home/projects/top/" + name, sch())
        os.symlink(key, os.path.join(proj, "top.kicad_dru"))
        os.symlink("/proc/self/environ", os.path.join(proj, "top.kicad_pro"))
        self.box.write("home/other.kicad_pro", '{"two folders up": true}\n')
        self.box.write("home/projects/top/..\\..\\other.kicad_pro", '{"here": true}\n')
        self.box.write("home/projects/top/old/backup.kicad_pro", '{"in old": true}\n')
        self.box.write("home/projects/top/old\\backup.kicad_pro", '{"here too": true}\n')

        r = self.box.run("--collect", proj, "top.kicad_sch")
        self.assertEqual(r.returncode, 0, self.box.log())
        listing = parse_listing(collect_record(self.box.log())[1])
        sheets = ["top.kicad_sch", "back\\slash.kicad_sch", "power.kicad_sch", "Power.kicad_sch"]
        self.assertEqual(listing["names"][:4], sheets)
        self.assertEqual(sorted(listing["names"][4:]), ["..\\..\\other.kicad_pro", "old\\backup.kicad_pro"])
        self.assertEqual(listing["missing"], [os.path.join(os.path.realpath(proj), "missing.kicad_sch")])
        self.assertEqual(sorted(listing["left_out"]), ["top.kicad_dru (a symbolic link)",
                                                       "top.kicad_pro (a symbolic link)"])
        with zipfile.ZipFile(self.box.archive("top")) as zf:
            self.assertEqual(sorted(zf.namelist()), sorted(listing["names"]))
            for name in listing["names"]:
                with open(os.path.join(proj, name), "rb") as f:
                    self.assertEqual(zf.read(name), f.read(), name)

    # One file goes once: a sheet that is a hard link of another, or a link
    # to another, travels under one name and the others are named.
    def test_every_name_a_sheet_is_referenced_by_travels_or_is_named(self):
        proj = self.box.mkdir("same")
        self.box.write("same/top.kicad_sch", sch("a.kicad_sch", "b.kicad_sch", "c.kicad_sch"))
        self.box.write("same/a.kicad_sch", sch())
        os.link(os.path.join(proj, "a.kicad_sch"), os.path.join(proj, "b.kicad_sch"))
        os.symlink("a.kicad_sch", os.path.join(proj, "c.kicad_sch"))
        r = self.box.run("--collect", proj, "top.kicad_sch")
        self.assertEqual(r.returncode, 0, self.box.log())
        report = collect_record(self.box.log())[1]
        with zipfile.ZipFile(self.box.archive("top")) as zf:
            names = zf.namelist()
            for name in ("a.kicad_sch", "b.kicad_sch", "c.kicad_sch"):
                if name in names:
                    self.assertEqual(zf.read(name), sch().encode(), name)
                else:
                    self.assertIn(os.path.join(os.path.realpath(proj), name) + " -> a.kicad_sch",
                                  report, "neither sent nor named")

    # The walk reads a sheet in pieces and the writer streams it: a 1 GiB
    # sheet is walked and packed within 1.5 GiB of address space (it once
    # took 3 GiB, and about 12 GiB for a sparse sheet of almost 4 GiB).
    @unittest.skipIf(built_with_asan(), "an address-space limit cannot hold under AddressSanitizer")
    def test_a_huge_sheet_is_walked_and_packed_in_bounded_memory(self):
        proj = self.box.mkdir("big")
        self.box.write("big/top.kicad_sch", sch("huge.kicad_sch"))
        with open(self.box.write("big/huge.kicad_sch", sch()[:-2]), "r+b") as f:
            f.truncate(1 << 30)  # holes: no disk space
            f.seek(0, 2)
            f.write(b")\n")

        def small_memory():
            resource.setrlimit(resource.RLIMIT_AS, (1536 << 20, 1536 << 20))
        r = self.box.run("--collect", proj, "top.kicad_sch", preexec_fn=small_memory, timeout=300)
        self.assertEqual(r.returncode, 0, (r.stderr, self.box.log()[-600:]))
        self.assertEqual(parse_listing(collect_record(self.box.log())[1])["names"],
                         ["top.kicad_sch", "huge.kicad_sch"])

    def test_a_root_sheet_that_is_not_a_schematic(self):
        proj = self.box.mkdir("empty")
        self.box.write("empty/board.kicad_sch", "this is not a schematic\n")
        r = self.box.run("--collect", proj, "board.kicad_sch")
        self.assertEqual(r.returncode, 1)
        ok, report = collect_record(self.box.log())
        self.assertFalse(ok)
        path = os.path.realpath(os.path.join(proj, "board.kicad_sch"))
        self.assertEqual(report, "Nothing packed: the root sheet " + path + " is not a KiCad schematic.")
        self.assertFalse(os.path.exists(self.box.archive("board")))


if __name__ == "__main__":
    unittest.main()
