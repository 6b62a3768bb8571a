#!/usr/bin/python3
"""Default-mode overhead: the whole default mode, as KiCad starts it, on the
example project, against the test KiCad peer (real nng) and the local HTTPS
service (real curl), with and without --verbose.

Wall time is taken from the start of the grix process to its exit.  curl's
share is measured inside the run: a wrapper named curl, first on PATH, notes
the wall time of the real curl from just before it starts to just after it
ends (bash's own clock, no extra process), so "own" = total - curl is our code
plus the starting of every child, the wrapper's bash included; that errs on
the side of counting too much as ours.  The other hand-offs are stood in by
/bin/true (zenity for the --verbose report, xdg-open for the browser), so
their own work is not counted but the starting of them is.

Usage: bench/default_mode.py [BUILD_DIR] [RUNS]   (default build, 20)
Target: a median own share of 100 ms or less (exit status 1 when missed).
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
os.environ.setdefault("GRIX_BIN", os.path.join(BUILD, "grix"))
os.environ.setdefault("GRIX_BUILD_DIR", BUILD)
os.environ.setdefault("GRIX_SOURCE_DIR", SOURCE)
os.environ.setdefault("GRIX_FIXTURES", os.path.join(SOURCE, "tests", "fixtures"))
sys.path[:0] = [os.path.join(SOURCE, "tests", "lib"), os.path.join(SOURCE, "tests", "e2e")]

import flows_world as world  # noqa: E402
import kicad_peer  # noqa: E402
from https_service import Service, reply_url  # noqa: E402
from sandbox import Sandbox  # noqa: E402

CURL_WRAPPER = """#!/bin/bash
start=$EPOCHREALTIME
/usr/bin/curl "$@"
rc=$?
end=$EPOCHREALTIME
echo "$start $end" >> %s
exit $rc
"""


def main():
    box = Sandbox("bench-default")
    try:
        with Service(box.root) as service:
            results = measure(box, service)
    finally:
        box.close()
    print("default mode, example project, %d runs each (median, ms)" % RUNS)
    print("%-12s %8s %8s %8s" % ("", "total", "curl", "own"))
    for name, (total, curl, own) in results.items():
        print("%-12s %8.1f %8.1f %8.1f" % (name, total, curl, own))
    worst = max(own for _, _, own in results.values())
    print("target: own <= 100 ms: %s" % ("met" if worst <= 100 else "MISSED"))
    return 0 if worst <= 100 else 1


def measure(box, service):
    exe = box.install("share/kicad/9.0/plugins/com.quorvane.grix")
    project = world.copy_example(box)
    world.write_kicad_json(box, "9.0", [os.path.join(project, "amp.kicad_pro")])
    world.store_email(box, "bench@example.org")
    tools = box.mkdir("tools")
    curl_times = os.path.join(box.root, "curl-times")
    with open(os.path.join(tools, "curl"), "w") as f:
        f.write(CURL_WRAPPER % curl_times)
    os.chmod(os.path.join(tools, "curl"), 0o755)
    for name in ("zenity", "xdg-open"):
        os.symlink("/bin/true", os.path.join(tools, name))
    reply = world.open_documents_reply("amp.kicad_sch")
    save = kicad_peer.fixture("save-document.reply.bin")

    results = {}
    for name, args in (("plain", []), ("--verbose", ["--verbose"])):
        totals, curls = [], []
        for _ in range(RUNS + 1):  # the first run warms the caches and is dropped
            peer = kicad_peer.start([reply, save])
            service.script(reply_url("https://app.quorvane.com/p/bench"))
            env = box.env(KICAD_API_SOCKET=peer.address, KICAD_API_TOKEN="bench-token",
                          PATH=tools + ":/usr/local/bin:/usr/bin:/bin",
                          CURL_HOME=service.curl_home(), DISPLAY=":bench")
            if os.path.exists(curl_times):
                os.unlink(curl_times)
            start = time.perf_counter()
            r = subprocess.run([exe, *args], env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, cwd=box.root)
            total = time.perf_counter() - start
            peer.stop()
            records = world.result_records(box.log())
            if r.returncode != 0 or not records or "\nSTAGED\n" not in records[-1]:
                raise SystemExit("run failed (%d): %s\n%s" % (r.returncode, r.stderr,
                                                             box.log()[-2000:]))
            with open(curl_times) as f:
                curl = sum(float(b) - float(a) for a, b in (line.split() for line in f))
            totals.append(total * 1000)
            curls.append(curl * 1000)
        totals, curls = totals[1:], curls[1:]
        own = [t - c for t, c in zip(totals, curls)]
        results[name] = (statistics.median(totals), statistics.median(curls),
                         statistics.median(own))
    return results


if __name__ == "__main__":
    sys.exit(main())
