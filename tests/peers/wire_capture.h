// Runs a cross-check peer script with Debian's /usr/bin/python3 (the one with
// protobuf and the Gtk bindings) and returns what it printed.  It goes through
// the program's own child-process runner, from an argument vector and without
// a shell, so the arguments reach the script exactly.
#pragma once
#include <string>
#include <vector>

#include "../lib/hex.h"  // fromHex reads what the peer scripts print
#include "foundation/subprocess.h"

namespace grixtest {

// The script's standard output; its standard error goes to the test's.
// `status` is runCapture's result: the exit code, 127 when Python could not be
// started, 128 when a signal killed it.
inline std::string capturePython(const std::vector<std::string>& args, int& status) {
  std::vector<std::string> argv = {"/usr/bin/python3"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  status = grix::runCapture(argv, "", out, true);
  return out;
}

}  // namespace grixtest
