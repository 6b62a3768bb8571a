// The child-process runner against real programs: what reaches the child, what
// comes back, and the exit codes, including the cases that hang or kill a
// naive runner (a child that writes a lot before it reads, a child that never
// reads, a grandchild that keeps a stream open).
#include "foundation/subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_env.h"

namespace grix {
namespace {

using Argv = std::vector<std::string>;

// The program ignores SIGPIPE for its whole life; so do these tests, so that a
// runner that writes to a gone child shows up as a failure, not a crash.
class Subprocess : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
};

std::string run(const Argv& argv, const std::string& input, int& code, bool keepStderr = false) {
  std::string out = "stale";
  code = runCapture(argv, input, out, keepStderr);
  return out;
}

bool alive(pid_t pid) { return kill(pid, 0) == 0; }

pid_t readPid(const std::string& path) {
  std::string text = grixtest::slurp(path);
  return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
}

struct CodeCase {
  const char* what;
  Argv argv;
  int code;
  std::string output;
};

TEST_F(Subprocess, ExitCodesAndExactOutput) {
  const CodeCase cases[] = {
      {"three bytes, no line break", {"sh", "-c", "printf abc; exit 3"}, 3, "abc"},
      {"success", {"printf", "%s|%s", "a b", "$HOME"}, 0, "a b|$HOME"},
      {"highest exit code", {"sh", "-c", "exit 255"}, 255, ""},
      {"killed by a signal", {"sh", "-c", "printf before; kill -TERM $$; printf after"}, 128, "before"},
      {"killed by SIGKILL", {"sh", "-c", "kill -KILL $$"}, 128, ""},
      {"missing program", {"grix-no-such-program"}, 127, ""},
      {"missing path", {"/nonexistent/dir/prog"}, 127, ""},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    int code = -1;
    EXPECT_EQ(run(c.argv, "", code), c.output);
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(Subprocess, ChildrenGetTheDefaultBrokenPipeSignal) {
  // We ignore SIGPIPE; a shell that inherited that could not undo it and
  // would survive this.
  int code = -1;
  run({"sh", "-c", "kill -PIPE $$; exit 9"}, "", code);
  EXPECT_EQ(code, 128);
}

TEST_F(Subprocess, InputArrivesExactlyThenEndOfFile) {
  std::string input("a\0b\r\n|\xff tail without newline", 25);
  int code = -1;
  EXPECT_EQ(run({"sh", "-c", "cat; printf END"}, input, code), input + "END");
  EXPECT_EQ(code, 0);
}

TEST_F(Subprocess, EmptyInputGivesDevNull) {
  int code = -1;
  EXPECT_EQ(run({"sh", "-c", "readlink /proc/$$/fd/0; cat; printf END"}, "", code),
            "/dev/null\nEND");
  EXPECT_EQ(code, 0);
}

TEST_F(Subprocess, LargeInputAndOutputBothWays) {
  std::string input;
  for (int i = 0; input.size() < (4u << 20); ++i) input += std::to_string(i) + "\n";
  int code = -1;
  EXPECT_EQ(run({"cat"}, input, code), input);
  EXPECT_EQ(code, 0);

  // Three megabytes out before a byte is read: a runner that writes all of
  // its input before reading any output stalls here with the child.
  std::string out = run({"sh", "-c", "head -c 3000000 /dev/zero; cat"}, input, code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(out.size(), 3000000 + input.size());
  EXPECT_EQ(out.find_first_not_of('\0'), 3000000u);
  EXPECT_TRUE(out.compare(3000000, std::string::npos, input) == 0);
}

TEST_F(Subprocess, SeveralMegabytesOfOutputInOrder) {
  std::string expected;
  for (int i = 1; i <= 600000; ++i) expected += std::to_string(i) + "\n";
  int code = -1;
  EXPECT_EQ(run({"seq", "1", "600000"}, "", code), expected);
  EXPECT_EQ(code, 0);
}

TEST_F(Subprocess, ChildThatNeverReadsItsInput) {
  std::string input(4u << 20, 'x');
  int code = -1;
  EXPECT_EQ(run({"sh", "-c", "printf gone; exit 5"}, input, code), "gone");
  EXPECT_EQ(code, 5);
  EXPECT_EQ(run({"head", "-c", "3"}, input, code), "xxx");
  EXPECT_EQ(code, 0);
}

TEST_F(Subprocess, StandardErrorKeptOrDiscardedNeverCaptured) {
  grixtest::TempDir dir;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "discarded");
    std::string errFile = dir.path() + (keep ? "/kept" : "/discarded");
    int saved = dup(STDERR_FILENO);
    int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, STDERR_FILENO);
    close(fd);
    int code = -1;
    std::string out = run({"sh", "-c", "echo out; echo err >&2"}, "", code, keep);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(out, "out\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(grixtest::slurp(errFile), keep ? "err\n" : "");
  }
}

TEST_F(Subprocess, OutputBeyondTheLimitStopsTheChild) {
  std::string yes;
  while (yes.size() < 100000) yes += "y\n";
  struct Case {
    const char* what;
    Argv argv;
    size_t limit;
    int code;
    std::string output;
  } cases[] = {
      {"exactly the limit", {"printf", "abcd"}, 4, 0, "abcd"},
      {"one byte over", {"printf", "abcde"}, 4, kOutputTooLarge, "abcd"},
      // A child that would write for ever, or go quiet once over the limit,
      // is not waited for.
      {"endless output", {"sh", "-c", "yes; exit 3"}, yes.size(), kOutputTooLarge, yes},
      {"over, then silent", {"sh", "-c", "head -c 70000 /dev/zero; exec sleep 120"}, 1000,
       kOutputTooLarge, std::string(1000, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(runCapture(c.argv, "", out, false, c.limit), c.code);
    EXPECT_EQ(out, c.output);
  }
  EXPECT_TRUE(grixtest::reaped(-1));
}

// Every way of starting a child, each running `env` to a file.
TEST_F(Subprocess, ChildrenNeverSeeKiCadsApiVariables) {
  grixtest::TempDir dir;
  grixtest::ScopedEnv env;
  env.set("KICAD_API_TOKEN", "secret-token");
  env.set("KICAD_API_SOCKET", "ipc:///tmp/kicad/api.sock");
  env.set("KICAD_API_SOCKETX", "kept");  // only the two exact names go
  env.set("GRIX_T_KEPT", "kept");
  auto printer = [&](const std::string& name) {
    std::string file = dir.path() + "/" + name;
    return Argv{"sh", "-c", "env > '" + file + ".part'; mv '" + file + ".part' '" + file + "'"};
  };
  std::string ignored;
  int code = -1;
  code = runCapture(printer("capture"), "", ignored, false);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(runFeed(printer("feed"), "x"), 0);
  launchDetached(printer("detached"));
  int input = -1;
  pid_t pid = startBackgroundFed(printer("background"), input);
  close(input);
  stopBackground(pid, 5000);
  for (const char* name : {"capture", "feed", "detached", "background"}) {
    SCOPED_TRACE(name);
    std::string file = dir.path() + "/" + name;
    ASSERT_TRUE(grixtest::eventually([&] { return !grixtest::slurp(file).empty(); }));
    std::string seen = "\n" + grixtest::slurp(file);
    EXPECT_EQ(seen.find("\nKICAD_API_TOKEN="), std::string::npos);
    EXPECT_EQ(seen.find("secret-token"), std::string::npos);
    EXPECT_EQ(seen.find("\nKICAD_API_SOCKET="), std::string::npos);
    EXPECT_NE(seen.find("\nKICAD_API_SOCKETX=kept\n"), std::string::npos);
    EXPECT_NE(seen.find("\nGRIX_T_KEPT=kept\n"), std::string::npos);
  }
  // The program itself keeps them.
  EXPECT_STREQ(std::getenv("KICAD_API_TOKEN"), "secret-token");
}

TEST_F(Subprocess, HaveProg) {
  EXPECT_TRUE(haveProg("sh"));
  EXPECT_TRUE(haveProg("cat"));
  EXPECT_FALSE(haveProg("grix-no-such-program"));
  // The name is no shell syntax: nothing here runs, and none is found.
  grixtest::TempDir dir;
  std::string mark = dir.path() + "/ran";
  const std::string names[] = {"cat; touch '" + mark + "'", "$(touch '" + mark + "')", "cat cat"};
  for (const std::string& name : names) {
    EXPECT_FALSE(haveProg(name.c_str())) << name;
  }
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
}

TEST_F(Subprocess, RunFeedWaitsForTheChildOnly) {
  grixtest::TempDir dir;
  std::string got = dir.path() + "/got", pidFile = dir.path() + "/pid";
  // The grandchild outlives the child by far; a runner that waited for the
  // end of the child's streams would sit here until it ends.
  std::string script = "cat > '" + got + "'; sleep 120 & echo $! > '" + pidFile + "'; exit 4";
  EXPECT_EQ(runFeed({"sh", "-c", script}, "/tmp/a b.zip"), 4);
  EXPECT_EQ(grixtest::slurp(got), "/tmp/a b.zip");
  pid_t grandchild = readPid(pidFile);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(alive(grandchild));
  kill(grandchild, SIGKILL);

  EXPECT_EQ(runFeed({"grix-no-such-program"}, "x"), 127);
  EXPECT_EQ(runFeed({"sh", "-c", "kill -TERM $$"}, ""), 128);
}

TEST_F(Subprocess, LaunchDetachedLeavesNoChildBehind) {
  grixtest::TempDir dir;
  std::string report = dir.path() + "/report";
  std::string script =
      "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
      "printf '%s\\n%s\\n' $PPID \"$streams\" > '" + report + ".part'; mv '" + report + ".part' '" + report + "'";
  launchDetached({"sh", "-c", script});
  // Nothing of ours is left to reap: the intermediate child was reaped and
  // the program itself belongs to init.
  EXPECT_TRUE(grixtest::reaped(-1));
  ASSERT_TRUE(grixtest::eventually([&] { return !grixtest::slurp(report).empty(); }));
  std::string text = grixtest::slurp(report);
  EXPECT_NE(text.substr(0, text.find('\n')), std::to_string(getpid()));
  EXPECT_EQ(text.substr(text.find('\n') + 1), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(Subprocess, BackgroundChildIsStoppedAndReaped) {
  grixtest::TempDir dir;
  std::string ready = dir.path() + "/ready";
  for (std::string trap : {"", "trap '' TERM; "}) {
    SCOPED_TRACE(trap);
    unlink(ready.c_str());
    int input = -1;
    pid_t pid = startBackgroundFed({"sh", "-c", trap + "touch '" + ready + "'; exec sleep 120"},
                                   input);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(grixtest::eventually([&] { return access(ready.c_str(), F_OK) == 0; }));
    stopBackground(pid);
    close(input);
    EXPECT_TRUE(grixtest::reaped(pid));
  }
  stopBackground(-1);
}

TEST_F(Subprocess, GraceLetsAChildEndAtTheEndOfItsInput) {
  // A child that finishes its work after its input ends is not cut short when
  // it is stopped with a grace period.
  grixtest::TempDir dir;
  std::string done = dir.path() + "/done";
  int input = -1;
  pid_t pid = startBackgroundFed({"sh", "-c", "cat >/dev/null; sleep 0.2; touch '" + done + "'"},
                                 input);
  ASSERT_GT(pid, 0);
  close(input);
  stopBackground(pid, 5000);
  EXPECT_EQ(access(done.c_str(), F_OK), 0);
  EXPECT_TRUE(grixtest::reaped(pid));
}

TEST_F(Subprocess, FedBackgroundChildSeesEndOfInputDespiteLaterChildren) {
  grixtest::TempDir dir;
  std::string got = dir.path() + "/got";
  int input = -1;
  pid_t fed = startBackgroundFed({"sh", "-c", "cat > '" + got + "'"}, input);
  ASSERT_GT(fed, 0);
  ASSERT_GE(input, 0);
  ASSERT_EQ(write(input, "abc", 3), 3);
  // Children started meanwhile must not hold the write end open.
  int otherInput = -1;
  pid_t other = startBackgroundFed({"sleep", "120"}, otherInput);
  int code = -1;
  run({"sleep", "0"}, "x", code);
  close(input);
  int status = -1;
  bool ended = grixtest::eventually([&] { return waitpid(fed, &status, WNOHANG) == fed; });
  stopBackground(other);
  close(otherInput);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(grixtest::slurp(got), "abc");
}

}  // namespace
}  // namespace grix
