// Runs a cross-check peer script with Debian's /usr/bin/python3 and returns
// what it printed.  Test code only: the program's own child processes go
// through its runner, not through a shell.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace grixtest {

// Each argument is single-quoted for the shell; `status` is pclose's status.
inline std::string capturePython(const std::vector<std::string>& args, int& status) {
  std::string command = "/usr/bin/python3";
  for (const std::string& a : args) {
    std::string quoted = "'";
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buf[65536];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  status = pclose(pipe);
  return out;
}

// The bytes of a hex text as the peers print them ("-" for none).
inline std::string fromHex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace grixtest
