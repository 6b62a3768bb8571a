#!/usr/bin/python3
"""Packaging speed and memory: `grix --collect` against `zip -6 -X -q` and
Python's zipfile at level 6, on the same files of large synthetic projects
(bench/gen_project.py).

Cases (sheets x size of each sheet):
  big    2,000 x 100 KB  (about 200 MB)   grix must be no slower than zip
  many  20,000 x  10 KB  (about 200 MB)   time per sheet ...
  few    2,000 x  10 KB  (about  20 MB)   ... within 1.5 times that of "few"
  large      6 x  32 MB                    memory with a few huge members
Peak memory of grix must stay within 16 MiB + 5 MiB per core + the largest
member (the walk holds one sheet whole) in every case.  "walk" is grix run
with a TMPDIR that is a regular file: the archive cannot be made, so the
members are only opened, not read or deflated, and the figure is the time of
the walk alone.

Usage: bench/packaging.py [BUILD_DIR] [RUNS]   (default build, 3)
Projects are generated once into $BENCH_DIR (default BUILD_DIR/bench-data).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
DATA = os.path.abspath(os.environ.get("BENCH_DIR") or os.path.join(BUILD, "bench-data"))
PY = "/usr/bin/python3"

CASES = [("big", 2000, 100), ("many", 20000, 10), ("few", 2000, 10), ("large", 6, 32 * 1024)]

PY_ZIP = """import sys, zipfile
names = open(sys.argv[2]).read().splitlines()
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for n in names:
        z.write(n, n)
"""


def project(name, sheets, kb):
    folder = os.path.join(DATA, "%s-%d-%d" % (name, sheets, kb))
    marker = os.path.join(folder, ".complete")
    if not os.path.exists(marker):
        shutil.rmtree(folder, ignore_errors=True)
        print("generating %s: %d sheets of %d KB ..." % (name, sheets, kb), flush=True)
        subprocess.run([PY, os.path.join(HERE, "gen_project.py"), folder, str(sheets), str(kb)],
                       check=True)
        open(marker, "w").close()
    return folder


def peak_kb(cmd, cwd, env=None):
    """Maximum resident set size of one run, in KiB (GNU time -v)."""
    run = subprocess.run(["/usr/bin/time", "-v"] + cmd, cwd=cwd, env=env,
                         capture_output=True, text=True)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
    return int(found.group(1)) if found else -1


def hyperfine(commands, prepare, out):
    args = ["hyperfine", "-w", "1", "-r", str(RUNS), "-i", "--export-json", out,
            "--prepare", prepare, "--style", "none"]
    # -i: the "walk" command fails on purpose once the walk is done.
    subprocess.run(args + commands, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(out) as f:
        return [r["mean"] for r in json.load(f)["results"]]


def main():
    os.makedirs(DATA, exist_ok=True)
    bin_dir = os.path.join(DATA, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    grix = os.path.join(bin_dir, "grix")
    shutil.copy2(os.path.join(BUILD, "grix"), grix)
    tmp = os.path.join(DATA, "tmp")
    os.makedirs(tmp, exist_ok=True)
    not_a_folder = os.path.join(DATA, "not-a-folder")
    open(not_a_folder, "w").close()
    env = dict(os.environ, TMPDIR=tmp)
    py_script = os.path.join(DATA, "py_zip.py")
    with open(py_script, "w") as f:
        f.write(PY_ZIP)

    rows = {}
    for name, sheets, kb in CASES:
        folder = project(name, sheets, kb)
        archive = os.path.join(tmp, "quorvane", "bench.zip")
        grix_cmd = [grix, "--collect", folder, "bench.kicad_sch"]
        grix_rss = peak_kb(grix_cmd, folder, env)
        with zipfile.ZipFile(archive) as z:
            members = [i.filename for i in z.infolist()]
            largest = max(i.file_size for i in z.infolist())
            total_in = sum(i.file_size for i in z.infolist())
        archive_size = os.path.getsize(archive)
        listing = os.path.join(DATA, name + ".list")
        with open(listing, "w") as f:
            f.write("\n".join(members) + "\n")
        zip_out = os.path.join(DATA, name + ".zip-out.zip")
        py_out = os.path.join(DATA, name + ".py-out.zip")
        zip_cmd = "cd %s && zip -6 -X -q %s -@ < %s" % (folder, zip_out, listing)
        py_cmd = "cd %s && %s %s %s %s" % (folder, PY, py_script, py_out, listing)
        walk_cmd = "TMPDIR=%s %s --collect %s bench.kicad_sch" % (not_a_folder, grix, folder)
        print("timing %s (%d members, %.0f MB) ..." % (name, len(members), total_in / 1e6),
              flush=True)
        t_grix, t_zip, t_py, t_walk = hyperfine(
            ["TMPDIR=%s %s --collect %s bench.kicad_sch" % (tmp, grix, folder), zip_cmd, py_cmd,
             walk_cmd], "rm -f %s %s" % (zip_out, py_out), os.path.join(DATA, name + ".json"))
        zip_rss = peak_kb(["sh", "-c", "rm -f %s; %s" % (zip_out, zip_cmd)], folder)
        zip_mb = os.path.getsize(zip_out) / 1e6
        py_rss = peak_kb(["sh", "-c", py_cmd], folder)
        for out in (zip_out, py_out):
            os.unlink(out)
        cores = len(os.sched_getaffinity(0))
        bound_kb = (largest + (16 + 5 * cores) * 1024 * 1024) // 1024
        rows[name] = dict(sheets=len(members), mb=total_in / 1e6, grix=t_grix, zip=t_zip,
                          py=t_py, walk=t_walk, rss=grix_rss, zip_rss=zip_rss, py_rss=py_rss,
                          bound=bound_kb, archive_mb=archive_size / 1e6, zip_mb=zip_mb)

    print()
    print("%-6s %7s %7s %8s %8s %8s %8s %9s %8s %10s %10s %10s %10s" % (
        "case", "members", "MB in", "grix s", "walk s", "zip s", "py s", "grix/zip", "grix/py",
        "grix MB", "bound MB", "zip RSS", "py RSS"))
    for name, r in rows.items():
        print("%-6s %7d %7.0f %8.3f %8.3f %8.3f %8.3f %9.2f %8.2f %10.1f %10.1f %10.1f %10.1f" % (
            name, r["sheets"], r["mb"], r["grix"], r["walk"], r["zip"], r["py"],
            r["grix"] / r["zip"], r["grix"] / r["py"], r["rss"] / 1024, r["bound"] / 1024,
            r["zip_rss"] / 1024, r["py_rss"] / 1024))
    print("archive MB: " + ", ".join("%s grix %.1f / zip %.1f" % (n, r["archive_mb"], r["zip_mb"])
                                     for n, r in rows.items()))

    big, many, few = rows["big"], rows["many"], rows["few"]
    per_many, per_few = many["grix"] / many["sheets"], few["grix"] / few["sheets"]
    checks = [
        ("grix no slower than zip on big (ratio <= 1.0)", big["grix"] / big["zip"] <= 1.0,
         "%.2f" % (big["grix"] / big["zip"])),
        ("time per sheet at 20,000 within 1.5x that at 2,000", per_many <= 1.5 * per_few,
         "%.1f us vs %.1f us: %.2fx" % (per_many * 1e6, per_few * 1e6, per_many / per_few)),
    ] + [("peak memory within bound (%s)" % n, r["rss"] <= r["bound"],
          "%.1f MB <= %.1f MB" % (r["rss"] / 1024, r["bound"] / 1024)) for n, r in rows.items()]
    print()
    failed = 0
    for text, ok, figure in checks:
        print("%-4s %s: %s" % ("ok" if ok else "MISS", text, figure))
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
