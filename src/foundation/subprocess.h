// Every child process of the program is started here, from an argument vector,
// without a shell (the fixed script of haveProg aside).
//
// Results: 0-255 the child's exit code; 127 when a pipe or the child cannot be
// made or the program cannot be started; 128 when the child was killed by a
// signal; kOutputTooLarge when runCapture stopped a child for writing more
// than it would collect.  "Exited with N" and "killed by a signal" never read
// the same.
// A child gets no pipe end of ours beyond its own standard streams, the
// default SIGPIPE action although this program ignores that signal, and our
// environment without KICAD_API_TOKEN and KICAD_API_SOCKET.  Every child but
// a detached one gets SIGTERM when the thread that started it ends (the whole
// program stopped by a signal, say), so none outlives its reader.
#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace grix {

// runCapture's result when the child's output passed the limit.
inline constexpr int kOutputTooLarge = 256;

// What runCapture collects at most unless told otherwise: far above what any
// dialog or tool of ours prints, far below what would strain the machine.
inline constexpr size_t kDefaultOutputLimit = size_t(64) << 20;

// Runs argv[0] (looked up on PATH like execvp) with the remaining arguments.
// `input` goes to the child's standard input followed by end of file (an empty
// input gives it /dev/null); its standard output is collected into `output`
// (cleared first), written and read concurrently so that neither side can
// stall.  Standard error is inherited when `keepStderr`, else /dev/null.
// Blocks until the child has closed its output and has been reaped.  Output
// beyond `outputLimit` bytes is not taken: the child is then killed, `output`
// holds its first `outputLimit` bytes and the result is kOutputTooLarge.
int runCapture(const std::vector<std::string>& argv, const std::string& input,
               std::string& output, bool keepStderr,
               size_t outputLimit = kDefaultOutputLimit);

// Like runCapture, but the child's standard output and error are /dev/null and
// only the child itself is waited for, not descendants it leaves behind
// (clipboard tools keep a server running in the background).
int runFeed(const std::vector<std::string>& argv, const std::string& input);

// Starts argv in the background with standard output and error on /dev/null
// and standard input a pipe whose write end is returned in `input` (-1 on
// failure): the child sees end of file once that end is closed, or when this
// process ends in any way.  Returns the child's pid, or -1.
pid_t startBackgroundFed(const std::vector<std::string>& argv, int& input);

// Ends a background child and reaps it: first gives it `graceMs` to end by
// itself (after its input was closed, say), then sends SIGTERM, and SIGKILL
// when it is still there after two seconds.  A pid of -1 is ignored.
void stopBackground(pid_t pid, int graceMs = 0);

// Starts argv fully detached (double fork, reparented to init, standard
// streams on /dev/null) and returns without waiting for it.
void launchDetached(const std::vector<std::string>& argv);

// True when `command -v NAME` succeeds in /bin/sh, NAME passed as an argument
// (any name is safe: it is never read as shell syntax).
bool haveProg(const char* name);

}  // namespace grix
