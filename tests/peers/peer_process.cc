// Starts the test peers with posix_spawn and talks to them through a pipe on
// their standard output: the peer says "ready" there, so no test sleeps.
#include "peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "test_env.h"

extern char** environ;

namespace grixtest {

std::string peersDir() { return buildDir() + "/peers"; }

pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 int& outFd) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& extra : extraEnv)
      replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);

  int fds[2];
  outFd = -1;
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);  // child: stdout is the pipe
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);  // parent: keeps only the read end
  if (pid == -1) {
    close(fds[0]);
    return -1;
  }
  outFd = fds[0];
  return pid;
}

std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

int waitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

KicadPeer::KicadPeer(const std::string& dir, const std::vector<std::string>& script)
    : dir_(dir), url_("ipc://" + dir + "/kicad.sock") {
  std::vector<std::string> argv = {peersDir() + "/kicad_peer", url_, dir_};
  argv.insert(argv.end(), script.begin(), script.end());
  int out = -1;
  pid_ = spawnChild(argv, {}, out);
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
  std::vector<std::string> env;
  if (!libraryDir.empty()) env.push_back("LD_LIBRARY_PATH=" + libraryDir);
  int out = -1;
  pid_t pid = spawnChild({peersDir() + "/client_probe", url, token}, env, out);
  if (pid == -1) return "(client_probe could not be started)";
  std::string text = readAll(out);
  waitChild(pid);
  return text;
}

}  // namespace grixtest
