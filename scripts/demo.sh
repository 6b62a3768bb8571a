#!/bin/sh
# Packs the bundled example project with `grix --collect` and shows what came
# out: the archive's listing and the log record of the run.
set -eu
cd "$(dirname "$0")/.."
# A folder of its own without the tests, which need more packages than the demo.
cmake --preset demo >/dev/null
cmake --build --preset demo -j"$(nproc)"
log=build-demo/grix_log.txt
before=0
[ -f "$log" ] && before=$(wc -c <"$log")
status=0
# Its record is shown from the log below; on a terminal grix would print it too.
build-demo/grix --collect "$PWD/examples" amp.kicad_sch 2>/dev/null || status=$?
archive="${TMPDIR:-/tmp}/quorvane/amp.zip"
echo "== archive $archive"
[ -f "$archive" ] && unzip -l "$archive"
echo "== log record ($log)"
tail -c +$((before + 1)) "$log"
exit $status
