// The append-only log file "grix_log.txt", the lasting trace of every run.
#pragma once
#include <string>

namespace grix {

// Appends "[hh:mm:ss] " + text + "\n" (local time of the write) to
// grix_log.txt beside the executable, or, when that cannot be opened, to
// grix_log.txt in the temporary directory (opened without following a link,
// only when it is our own).  Either file is private (0600); one that has
// passed 1 MiB is first renamed to grix_log.txt.1, replacing an older one.
// A side file, so it fails silently: nothing is printed or thrown.
void logLine(const std::string& text);

// The descriptor (O_APPEND) that the next record would be written to, chosen
// as logLine chooses; -1 when neither file can be opened.  For a writer that
// cannot call logLine, such as a signal handler: it opens the log beforehand
// and writes a whole record with one write(2).  The caller closes it.
int openLogForAppend();

// The path the next record would try first.
std::string logPath();

// The shared file in the temporary directory that records go to when the
// one beside the executable cannot be written: tempDir() + "/grix_log.txt".
std::string fallbackLogPath();

}  // namespace grix
