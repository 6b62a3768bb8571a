#!/usr/bin/python3
"""Archive speed, size and memory at the parallel-deflate limit: `grix
--collect` against `zip -6`, pigz and 7-Zip, on the same member files, at
several core counts.  Prints one table and the checks; exits 1 on a miss.

Workloads:
  wren   10 copies of KiCad's vme-wren demo under one root sheet (the demo
         is looked for in $KICAD_DEMOS, then /usr/share/kicad/demos; the
         workload is left out when it is not found)
  mid    2,000 sheets of ~105 KB  (bench/gen_project.py)
  many   20,000 sheets of ~12 KB
  huge   one sheet of 500 MB

Tools, each pinned with taskset to the cores of the row:
  grix    grix --collect (one worker per core it may use)
  walk    grix with TMPDIR a regular file: the archive cannot be made, so it
          stops after the walk, members only opened: the time of the walk
  zip     zip -6 -X -q on grix's member list (one thread)
  pigz    tar -cf - <members> | pigz -6 -p <cores>: one deflate stream, the
          best case of parallel deflate
  7z      7z a -tzip -mx=5 -mmt=<cores> (when 7z is installed and $BENCH_7Z
          is not 0; it is the slowest by far)

Targets (checked): grix's median time <= pigz's at every core count; grix's
archive within 1 % of zip -6's or smaller; the same archive bytes at every
core count; unzip, Python's zipfile and bsdtar accept it; peak memory (GNU
time) within 16 MiB + cores x 5 MiB + 2 MiB (the walk reads every sheet
through one 1 MiB buffer), whatever the file sizes.

Usage: bench/archive.py [BUILD_DIR] [RUNS]   (default build, 3)
Cores: $BENCH_CORES, such as "2 1" (default: all this process may use, and 2).
Data goes to $BENCH_DIR (default BUILD_DIR/bench-data), generated once.
"""
import glob
import hashlib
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
MIB = 1024 * 1024


def cores_to_measure():
    if os.environ.get("BENCH_CORES"):
        return [int(n) for n in os.environ["BENCH_CORES"].split()]
    usable = len(os.sched_getaffinity(0))
    return sorted({usable, min(2, usable)}, reverse=True)


def generated(name, sheets, kb):
    folder = os.path.join(DATA, "%s-%d-%d" % (name, sheets, kb))
    if not os.path.exists(os.path.join(folder, ".complete")):
        shutil.rmtree(folder, ignore_errors=True)
        print("generating %s: %d sheets of %d KB ..." % (name, sheets, kb), flush=True)
        subprocess.run([PY, os.path.join(HERE, "gen_project.py"), folder, str(sheets), str(kb)],
                       check=True, stdout=subprocess.DEVNULL)
        open(os.path.join(folder, ".complete"), "w").close()
    return folder


def wren():
    """10 copies of the vme-wren demo's sheets, copyN/, under bench.kicad_sch."""
    demo = None
    for base in (os.environ.get("KICAD_DEMOS"), "/usr/share/kicad/demos"):
        if base and os.path.exists(os.path.join(base, "vme-wren", "vme-wren.kicad_sch")):
            demo = os.path.join(base, "vme-wren")
            break
    if demo is None:
        return None
    folder = os.path.join(DATA, "wren-10")
    if not os.path.exists(os.path.join(folder, ".complete")):
        shutil.rmtree(folder, ignore_errors=True)
        print("copying vme-wren 10 times ...", flush=True)
        refs = []
        for n in range(10):
            copy = os.path.join(folder, "copy%d" % n)
            os.makedirs(copy)
            for sheet in glob.glob(os.path.join(demo, "*.kicad_sch")):
                shutil.copy(sheet, copy)
            refs.append('\t(sheet\n\t\t(at 20 %d)\n\t\t(size 20 10)\n'
                        '\t\t(property "Sheetname" "copy%d")\n'
                        '\t\t(property "Sheetfile" "copy%d/vme-wren.kicad_sch")\n\t)\n'
                        % (20 + 15 * n, n, n))
        with open(os.path.join(folder, "bench.kicad_sch"), "w") as f:
            f.write('(kicad_sch\n\t(version 20250114)\n\t(generator "eeschema")\n'
                    + "".join(refs) + ")\n")
        for ext in (".kicad_pro", ".kicad_dru"):
            shutil.copy(os.path.join(demo, "vme-wren" + ext), os.path.join(folder, "bench" + ext))
        open(os.path.join(folder, ".complete"), "w").close()
    return folder


def hyperfine(commands, out):
    """min, median, max seconds of each command."""
    args = ["hyperfine", "-w", "1", "-r", str(RUNS), "-i", "-N", "--export-json", out,
            "--style", "none"]
    subprocess.run(args + commands, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(out) as f:
        return [(r["min"], r["median"], r["max"]) for r in json.load(f)["results"]]


def peak_mib(cmd, env=None):
    run = subprocess.run(["/usr/bin/time", "-v"] + cmd, env=env, capture_output=True, text=True)
    found = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
    return int(found.group(1)) / 1024 if found else -1


def valid(archive):
    """unzip -t, Python's zipfile and bsdtar all accept `archive`."""
    ok = subprocess.run(["unzip", "-tqq", archive], capture_output=True).returncode == 0
    with zipfile.ZipFile(archive) as z:
        ok = ok and z.testzip() is None
    if shutil.which("bsdtar"):
        ok = ok and subprocess.run(["bsdtar", "-tf", archive],
                                   capture_output=True).returncode == 0
    return ok


def sh(text):
    return "sh -c '%s'" % text


def measure(name, folder, grix, cores, tmp, not_a_folder):
    archive = os.path.join(tmp, "quorvane", "bench.zip")
    env = dict(os.environ, TMPDIR=tmp)
    subprocess.run([grix, "--collect", folder, "bench.kicad_sch"], env=env, check=True)
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
    listing = os.path.join(DATA, name + ".list")
    with open(listing, "w") as f:
        f.write("".join(i.filename + "\n" for i in infos))
    row = dict(members=len(infos), mb=sum(i.file_size for i in infos) / 1e6, by_cores={})
    outs = {t: os.path.join(DATA, "%s.%s.out" % (name, t)) for t in ("zip", "pigz", "7z")}
    have7z = shutil.which("7z") is not None and os.environ.get("BENCH_7Z") != "0"
    for n in cores:
        pin = "taskset -c %s " % ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:n])
        grix_cmd = "TMPDIR=%s exec %s%s --collect %s bench.kicad_sch" % (tmp, pin, grix, folder)
        cmds = [sh(grix_cmd),
                sh("TMPDIR=%s exec %s%s --collect %s bench.kicad_sch"
                   % (not_a_folder, pin, grix, folder)),
                sh("cd %s && rm -f %s && exec %szip -6 -X -q %s -@ < %s"
                   % (folder, outs["zip"], pin, outs["zip"], listing)),
                sh("cd %s && %star -cf - -T %s | %spigz -6 -p %d > %s"
                   % (folder, pin, listing, pin, n, outs["pigz"]))]
        if have7z:
            cmds.append(sh("cd %s && rm -f %s && exec %s7z a -tzip -mx=5 -mmt=%d -bd -bso0 %s @%s"
                           % (folder, outs["7z"], pin, n, outs["7z"], listing)))
        print("timing %s at %d core(s) ..." % (name, n), flush=True)
        times = hyperfine(cmds, os.path.join(DATA, "%s-%d.json" % (name, n)))
        with open(archive, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        rss = peak_mib(["sh", "-c", grix_cmd], env)
        tools = ["grix", "walk", "zip", "pigz"] + (["7z"] if have7z else [])
        row["by_cores"][n] = dict(times=dict(zip(tools, times)), rss=rss, sha=digest,
                                  bound=16 + 5 * n + 2)
    row["sizes"] = {"grix": os.path.getsize(archive), "zip": os.path.getsize(outs["zip"]),
                    "pigz": os.path.getsize(outs["pigz"])}
    if have7z:
        row["sizes"]["7z"] = os.path.getsize(outs["7z"])
    row["valid"] = valid(archive)
    for out in outs.values():
        if os.path.exists(out):
            os.unlink(out)
    return row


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
    cores = cores_to_measure()

    workloads = []
    w = wren()
    if w:
        workloads.append(("wren", w))
    else:
        print("vme-wren demo not found: set KICAD_DEMOS to KiCad's demos folder", flush=True)
    workloads += [("mid", generated("mid", 2000, 105)), ("many", generated("many", 20000, 12)),
                  ("huge", generated("huge", 1, 500 * 1024))]
    rows = {name: measure(name, folder, grix, cores, tmp, not_a_folder)
            for name, folder in workloads}

    tools = ["grix", "walk", "zip", "pigz", "7z"]
    print("\nseconds as min / median / max of %d runs (hyperfine); peak RSS of grix (GNU time)" % RUNS)
    print("%-5s %5s %6s %5s  " % ("case", "files", "MB", "cores")
          + "".join("%-20s" % t for t in tools) + "grix MiB")
    for name, r in rows.items():
        for n, c in r["by_cores"].items():
            cells = "".join("%-20s" % ("%.2f/%.2f/%.2f" % c["times"][t] if t in c["times"] else "-")
                            for t in tools)
            print("%-5s %5d %6.0f %5d  %s%.1f" % (name, r["members"], r["mb"], n, cells, c["rss"]))
    print("\narchive MB: " + "; ".join(
        "%s " % n + ", ".join("%s %.2f" % (t, s / 1e6) for t, s in r["sizes"].items())
        for n, r in rows.items()))

    checks = []
    for name, r in rows.items():
        for n, c in r["by_cores"].items():
            g, p = c["times"]["grix"][1], c["times"]["pigz"][1]
            checks.append(("%s at %d core(s): grix <= pigz" % (name, n), g <= p,
                           "%.2f s vs %.2f s" % (g, p)))
            checks.append(("%s at %d core(s): peak memory within bound" % (name, n),
                           c["rss"] <= c["bound"], "%.1f MiB <= %.1f MiB" % (c["rss"], c["bound"])))
        ratio = r["sizes"]["grix"] / r["sizes"]["zip"]
        checks.append(("%s: archive within 1 %% of zip -6 or smaller" % name, ratio <= 1.01,
                       "%.4f x zip -6" % ratio))
        shas = {c["sha"] for c in r["by_cores"].values()}
        checks.append(("%s: same bytes at every core count" % name, len(shas) == 1,
                       "%d distinct" % len(shas)))
        checks.append(("%s: unzip, zipfile and bsdtar accept it" % name, r["valid"], ""))
    print()
    failed = 0
    for text, ok, figure in checks:
        print("%-4s %s: %s" % ("ok" if ok else "MISS", text, figure))
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
