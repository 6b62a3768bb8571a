// Starts kicad_peer with posix_spawn and talks to it through a pipe on its
// standard output: the peer says "ready" there, so no test sleeps.  The
// program's own runner has no background child whose output can be read, so
// the peer needs this; client_probe runs to its end and goes through
// grix::runCapture like the program's children.
#include "peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/subprocess.h"
#include "test_env.h"

extern char** environ;

namespace grixtest {

std::string peersDir() { return buildDir() + "/peers"; }

namespace {

// Starts `argv` with this process's environment and its standard output on a
// pipe.  Returns the child's pid (-1 when it could not be started) and the
// pipe's read end in `outFd`.
pid_t spawnChild(const std::vector<std::string>& argv, int& outFd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int fds[2];
  outFd = -1;
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);  // child: stdout is the pipe
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);  // parent: keeps only the read end
  if (pid == -1) {
    close(fds[0]);
    return -1;
  }
  outFd = fds[0];
  return pid;
}

// Waits for `pid`; its exit status, or 128 + the signal's number when a
// signal killed it.
int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

KicadPeer::KicadPeer(const std::string& dir, const std::vector<std::string>& script)
    : dir_(dir), url_("ipc://" + dir + "/kicad.sock") {
  std::vector<std::string> argv = {peersDir() + "/kicad_peer", url_, dir_};
  argv.insert(argv.end(), script.begin(), script.end());
  int out = -1;
  pid_ = spawnChild(argv, out);
  if (pid_ == -1) return;
  // "ready\n" arrives once the peer listens; end of file means it gave up.
  std::string line;
  char c;
  while (line.size() < 6 && read(out, &c, 1) == 1) line.push_back(c);
  close(out);
  ready_ = line == "ready\n";
}

KicadPeer::~KicadPeer() {
  if (pid_ == -1) return;
  kill(pid_, SIGTERM);
  waitChild(pid_);
}

std::string KicadPeer::request(int n) const {
  return slurp(dir_ + "/request-" + std::to_string(n) + ".bin");
}

int KicadPeer::finish() {
  int status = waitChild(pid_);
  pid_ = -1;
  return status;
}

std::string runProbe(const std::string& url, const std::string& token,
                     const std::string& libraryDir) {
  std::vector<std::string> argv = {peersDir() + "/client_probe", url, token};
  // env(1) sets the variable for the probe alone, not for this process.
  if (!libraryDir.empty()) argv.insert(argv.begin(), {"env", "LD_LIBRARY_PATH=" + libraryDir});
  std::string text;
  if (grix::runCapture(argv, "", text, true) == 127 && text.empty()) {
    return "(client_probe could not be started)";
  }
  return text;
}

}  // namespace grixtest
