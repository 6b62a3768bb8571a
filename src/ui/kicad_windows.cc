// Xlib is opened with dlopen, like nng: the program must run where libX11 is
// missing (a Wayland-only desktop), and only this check needs it.  The few
// types are declared here as Xlib defines them for LP64 (Window and Atom are
// unsigned long; property data of format 32 comes as longs).  An error
// handler that ignores errors is installed while walking, since a window may
// go away between listing and reading it and Xlib's default handler would end
// the process.
#include "ui/kicad_windows.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace grix {

namespace {

using Window = unsigned long;
using Atom = unsigned long;
struct Display;
using ErrorHandler = int (*)(Display*, void*);

// Entry points resolved at run time by loadXlib, which returns this table only when every pointer
// in it is set, so callers use them without null checks.
struct Xlib {
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  Window (*defaultRoot)(Display*) = nullptr;
  Atom (*internAtom)(Display*, const char*, int) = nullptr;
  int (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*getProperty)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                     unsigned long*, unsigned char**) = nullptr;
  int (*freeData)(void*) = nullptr;
  ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
};

// Xlib ignores the value returned here. A request on a vanished window then comes back as a failed
// call, which Walk's methods treat as "nothing there".
int ignoreErrors(Display*, void*) { return 0; }

// F is deduced from the member passed in, so the cast takes the type declared in Xlib; dlsym
// checks no signature, and a wrong declaration there would go unnoticed.
template <class F>
bool find(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

Result<Xlib> loadXlib() {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return Error{"libX11.so.6 could not be loaded"};
  Xlib x;
  if (!find(library, "XOpenDisplay", x.openDisplay) ||
      !find(library, "XCloseDisplay", x.closeDisplay) ||
      !find(library, "XDefaultRootWindow", x.defaultRoot) ||
      !find(library, "XInternAtom", x.internAtom) || !find(library, "XQueryTree", x.queryTree) ||
      !find(library, "XGetWindowProperty", x.getProperty) || !find(library, "XFree", x.freeData) ||
      !find(library, "XSetErrorHandler", x.setErrorHandler)) {
    return Error{"libX11.so.6 lacks an entry point"};
  }
  return x;  // the library stays loaded for the rest of the process
}

// Keeps references to the table and the pid list, so both must outlive the object, and the display
// must stay open while it is used.
class Walk {
 public:
  Walk(const Xlib& x, Display* display, const std::vector<pid_t>& pids)
      : x_(x), display_(display), pids_(pids) {
    // The final 1 means "only if it exists": an atom the server has never seen comes back as 0
    // instead of being created. With pidAtom_ at 0 no window can match, and visit reads no titles.
    pidAtom_ = x.internAtom(display, "_NET_WM_PID", 1);
    nameAtom_ = x.internAtom(display, "_NET_WM_NAME", 1);
    utf8Atom_ = x.internAtom(display, "UTF8_STRING", 1);
  }

  // Depth-first and parent before children; `depth` is the number of levels still to go below
  // `window`.
  void visit(Window window, int depth, std::vector<std::string>& titles) {
    if (pidAtom_ != 0 && ownedByAncestor(window)) {
      std::string title = text(window, nameAtom_, utf8Atom_);
      if (title.empty()) title = text(window, 39 /* XA_WM_NAME */, 0 /* any type */);
      if (!title.empty()) titles.push_back(title);
    }
    if (depth == 0) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (x_.queryTree(display_, window, &root, &parent, &children, &count) == 0) return;
    // Copied so that Xlib's array is freed before the recursion. With no children the pointer is
    // null and the count 0, which gives an empty list.
    std::vector<Window> list(children, children + count);
    if (children != nullptr) x_.freeData(children);
    for (Window child : list) visit(child, depth - 1, titles);
  }

 private:
  bool ownedByAncestor(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (x_.getProperty(display_, window, pidAtom_, 0, 1, 0, 6 /* XA_CARDINAL */, &type, &format,
                       &items, &after, &data) != 0 ||
        data == nullptr) {
      return false;
    }
    // Format 32 data arrives as longs, 8 bytes each here, hence the read through long*. A missing
    // or mistyped property leaves no items and gives -1, which matches no ancestor's pid.
    long pid = (format == 32 && items == 1) ? *reinterpret_cast<long*>(data) : -1;
    x_.freeData(data);
    return std::find(pids_.begin(), pids_.end(), static_cast<pid_t>(pid)) != pids_.end();
  }

  std::string text(Window window, Atom property, Atom wanted) {
    if (property == 0) return "";
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 bytes of a title are read.
    if (x_.getProperty(display_, window, property, 0, 1024, 0, wanted, &type, &format, &items,
                       &after, &data) != 0 ||
        data == nullptr) {
      return "";
    }
    std::string value = format == 8 ? std::string(reinterpret_cast<char*>(data), items) : "";
    x_.freeData(data);
    return value;
  }

  const Xlib& x_;
  Display* display_;
  const std::vector<pid_t>& pids_;
  Atom pidAtom_ = 0, nameAtom_ = 0, utf8Atom_ = 0;
};

}  // namespace

// Goes up one parent per round, starting from this process, whose own pid is not added.
std::vector<pid_t> ancestorPids() {
  std::vector<pid_t> pids;
  pid_t pid = getpid();
  for (int i = 0; i < 8; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << stat.rdbuf();
    std::string line = text.str();
    // The command name stands in parentheses and may itself hold blanks or ")", so fields are
    // counted from the last one: "42 (a) b) S 17 ..." leaves " S 17 ...", giving state S and
    // parent 17.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) break;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    long parent = 0;
    if (!(fields >> state >> parent) || parent <= 1) break;
    pid = static_cast<pid_t>(parent);
    pids.push_back(pid);
  }
  return pids;
}

Result<std::vector<std::string>> windowTitlesOf(const std::vector<pid_t>& pids) {
  if (std::getenv("DISPLAY") == nullptr) return Error{"no X display"};
  Result<Xlib> xlib = loadXlib();
  if (!xlib) return Error{xlib.error()};
  const Xlib& x = *xlib;
  Display* display = x.openDisplay(nullptr);
  if (display == nullptr) return Error{"the X display could not be opened"};
  // The handler is global to the process, so the previous one is put back, and only after
  // closeDisplay, which may still deliver errors of earlier requests.
  ErrorHandler previous = x.setErrorHandler(ignoreErrors);
  std::vector<std::string> titles;
  // Depth 2 covers the root, the top-level windows and their children.
  Walk(x, display, pids).visit(x.defaultRoot(display), 2, titles);
  x.closeDisplay(display);
  x.setErrorHandler(previous);
  return titles;
}

}  // namespace grix
