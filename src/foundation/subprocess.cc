// The child-process runner.  Every child is started by spawnChild, which wires
// its three standard streams and execs the program without a shell; the public
// functions differ only in what they connect and how long they wait.
//
// Our own pipe ends are created close-on-exec, so a child holds only the ends
// it was given as its standard streams: a background child (the progress
// window) cannot keep a later child's pipe open, nor the other way round.
// Children get the default SIGPIPE back: we ignore it ourselves, and an
// ignored signal would otherwise stay ignored across exec.
//
// KiCad's API address and token are for this program alone: no child (curl,
// the dialog program, the browser that xdg-open starts, a clipboard daemon)
// is KiCad's, so none of them gets those two variables.
#include "foundation/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files.h"

namespace grix {

namespace {

// What a child's standard stream is connected to: a descriptor of ours, or one
// of these two.
constexpr int kDevNull = -1;
constexpr int kInherit = -2;

struct Streams {
  int in = kDevNull;
  int out = kDevNull;
  int err = kDevNull;
};

// Blocking waitpid that survives interruptions; the result as documented in
// the header (a wait that fails otherwise reads as exit code 0).
int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      status = 0;
      break;
    }
  }
  if (WIFSIGNALED(status)) return 128;
  return WEXITSTATUS(status);
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child: makes `target` refer to `source`.  Sources were first moved
// above the standard descriptors, so no dup2 here overwrites another source.
void wireStream(int source, int target, int flags) {
  if (source == kInherit) return;
  if (source == kDevNull) {
    int null = open("/dev/null", flags);
    if (null < 0) return;  // keep the inherited stream
    if (null != target) {
      dup2(null, target);
      close(null);
    }
    return;
  }
  dup2(source, target);
}

// The environment a child starts with: ours without the variables that only
// KiCad's own plugins may hold.  Pointers into `environ`, built before the fork.
std::vector<char*> childEnvironment() {
  static const char* const kWithheld[] = {"KICAD_API_TOKEN=", "KICAD_API_SOCKET="};
  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e) {
    bool withheld = false;
    for (const char* prefix : kWithheld) {
      withheld = withheld || std::strncmp(*e, prefix, std::strlen(prefix)) == 0;
    }
    if (!withheld) env.push_back(*e);
  }
  env.push_back(nullptr);
  return env;
}

// The copy is close-on-exec; dup2 clears that flag on the target only.
int liftAboveStdio(int fd) { return fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : fd; }

// Starts argv[0] (searched on PATH) with the given standard streams and
// returns the child's pid, or -1 when it cannot be forked.  A program that
// cannot be executed ends the child with exit code 127.
//
// With `detached`, the child forks once more and exits at once: the program
// then runs as an orphan that init reaps, and the pid returned is that of the
// short-lived intermediate child, which the caller reaps at once.
//
// The child runs only async-signal-safe calls: everything it needs is built
// before the fork.
pid_t spawnChild(const std::vector<std::string>& argv, Streams streams, bool detached) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = childEnvironment();

  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid < 0 ? -1 : pid;  // parent

  // child
  if (detached) {
    setsid();
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 127 : 0);
  } else {
    // A child we wait for (curl, a dialog) must not outlive us: stopped by
    // a signal, we would leave curl uploading, or a window, with no one to
    // read the outcome.  The signal comes when the forking thread ends, so
    // a thread that starts a child lives as long as that child should.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // we died before the line above
  }
  int in = liftAboveStdio(streams.in);
  int out = liftAboveStdio(streams.out);
  int err = liftAboveStdio(streams.err);
  wireStream(in, STDIN_FILENO, O_RDONLY);
  wireStream(out, STDOUT_FILENO, O_WRONLY);
  wireStream(err, STDERR_FILENO, O_WRONLY);
  signal(SIGPIPE, SIG_DFL);
  execvpe(args[0], args.data(), env.data());
  _exit(127);
}

bool makePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

// spawnChild with, when `fed`, a pipe on the child's standard input whose
// write end goes into `writeEnd` (else the child gets /dev/null and
// `writeEnd` is -1).  -1 when the pipe or the child cannot be made; nothing
// of ours is left open then.
pid_t spawnFed(const std::vector<std::string>& argv, bool fed, Streams streams, int& writeEnd) {
  writeEnd = -1;
  int in[2] = {-1, -1};
  if (fed && !makePipe(in)) return -1;
  streams.in = fed ? in[0] : kDevNull;
  pid_t pid = spawnChild(argv, streams, false);
  closeFd(in[0]);
  if (pid < 0) {
    closeFd(in[1]);
    return -1;
  }
  writeEnd = in[1];
  return pid;
}

// Feeds `input` into `inFd` (non-blocking, -1 when there is none) and drains
// `outFd` into `output` at the same time, until the input is written (or
// refused) and the output has reached end of file.  Stops early, keeping the
// first `limit` bytes, once the output would grow beyond `limit`, and returns
// false then.  Closes both descriptors.
bool exchange(int inFd, int outFd, const std::string& input, std::string& output, size_t limit) {
  std::vector<char> chunk(65536);
  size_t written = 0;
  bool withinLimit = true;
  while (inFd >= 0 || outFd >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
    if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == outFd) {
        ssize_t n = read(outFd, chunk.data(), chunk.size());
        if (n > 0) {
          size_t got = static_cast<size_t>(n);
          if (got > limit - output.size()) {
            output.append(chunk.data(), limit - output.size());
            withinLimit = false;
            closeFd(outFd);
            closeFd(inFd);
            break;
          }
          output.append(chunk.data(), got);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          closeFd(outFd);
        }
      } else {
        ssize_t n = write(inFd, input.data() + written, input.size() - written);
        if (n > 0) {
          written += static_cast<size_t>(n);
          if (written == input.size()) closeFd(inFd);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          closeFd(inFd);  // the child closed its input: stop feeding it
        }
      }
    }
  }
  closeFd(inFd);
  closeFd(outFd);
  return withinLimit;
}

}  // namespace

int runCapture(const std::vector<std::string>& argv, const std::string& input,
               std::string& output, bool keepStderr, size_t outputLimit) {
  int out[2];
  if (!makePipe(out)) return 127;
  Streams streams;
  streams.out = out[1];
  streams.err = keepStderr ? kInherit : kDevNull;
  int in = -1;
  pid_t pid = spawnFed(argv, !input.empty(), streams, in);
  closeFd(out[1]);
  if (pid < 0) {
    closeFd(out[0]);
    return 127;
  }
  if (in >= 0) fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
  output.clear();
  if (!exchange(in, out[0], input, output, outputLimit)) {
    // Whatever the child would still send is unwanted, and it may be slow to
    // notice that nobody reads any more.
    kill(pid, SIGKILL);
    reap(pid);
    return kOutputTooLarge;
  }
  return reap(pid);
}

int runFeed(const std::vector<std::string>& argv, const std::string& input) {
  int in = -1;
  pid_t pid = spawnFed(argv, !input.empty(), Streams{}, in);
  if (pid < 0) return 127;
  // A child that stops reading makes the write fail with EPIPE, not a signal.
  if (in >= 0) writeWhole(in, input.data(), input.size());
  closeFd(in);
  return reap(pid);
}

pid_t startBackgroundFed(const std::vector<std::string>& argv, int& input) {
  return spawnFed(argv, true, Streams{}, input);
}

// True once `pid` has ended and been reaped, polled for up to `ms`.
static bool reapedWithin(pid_t pid, int ms) {
  for (int waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return true;
    if (waited >= ms) return false;
    usleep(10000);
  }
}

void stopBackground(pid_t pid, int graceMs) {
  if (pid <= 0) return;
  if (graceMs > 0 && reapedWithin(pid, graceMs)) return;
  kill(pid, SIGTERM);
  // A child that ignores SIGTERM must not hold us up: give it a moment, then
  // end it for good.
  if (reapedWithin(pid, 2000)) return;
  kill(pid, SIGKILL);
  reap(pid);
}

void launchDetached(const std::vector<std::string>& argv) {
  pid_t pid = spawnChild(argv, Streams{}, true);
  if (pid > 0) reap(pid);
}

bool haveProg(const char* name) {
  // Through the runner like every child (so without KiCad's variables), and
  // with the name as the shell's argument, never as a part of its script.
  std::string ignored;
  return runCapture({"/bin/sh", "-c", "command -v \"$1\" >/dev/null 2>&1", "sh", name}, "",
                    ignored, false) == 0;
}

}  // namespace grix
