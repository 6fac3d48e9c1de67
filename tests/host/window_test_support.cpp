/*
 * Runs programs on a private X server and observes their windows from outside, as a separate X
 * client. The server's display name goes into the environment of a Child and into an XClient, so
 * both meet on the same display. A window is first found by process id and title, and its id is
 * then passed to the calls that measure it, read its pixels or close it. Waiting is done by
 * polling with short pauses up to a deadline, so a hung program ends in a failed result.
 */
#include "window_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zarvo-host-test-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so the path is taken from `pattern` only
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A file that is missing or cannot be opened gives an empty text, so callers can poll for one that
// is yet to be written.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

XServer::XServer() {
  // Xvfb picks a free display number and writes it to the pipe.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child keeps the write end open across exec, because Xvfb is told its number through
    // -displayfd.
    close(pipe_fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    std::string fd = std::to_string(pipe_fds[1]);
    // -noreset keeps the server from resetting when its last client leaves, as happens between
    // tests.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    // Reached only if exec failed. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
  }
  // The parent must close its copy of the write end, or the read below would not see the end of
  // the pipe if Xvfb died.
  close(pipe_fds[1]);
  std::string number;
  pollfd poll_fd{pipe_fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + Seconds(30);
  while (Clock::now() < deadline && (number.empty() || number.back() != '\n')) {
    // Waits at most 100 ms at a time, so the deadline is checked even when nothing arrives. A
    // server that answers "99" and a newline becomes display ":99".
    if (poll(&poll_fd, 1, 100) <= 0) continue;
    char c;
    if (read(pipe_fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(pipe_fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
  if (number.empty()) {
    // The destructor does not run when a constructor throws, so the process is stopped and
    // collected here.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start (is it installed?)");
  }
  display_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

Child::Child(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& work_dir)
    : out_file_(files_.path() / "stdout"), err_file_(files_.path() / "stderr") {
  // Starts from the test's own environment. A change with a value sets or replaces a variable, and
  // one without removes it.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : env) {
    if (value)
      variables[name] = *value;
    else
      variables.erase(name);
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : variables) env_texts.push_back(name + "=" + value);
  std::vector<char*> env_pointers, arg_pointers;
  // The pointers lead into `env_texts` and `args`, which must not grow or change from here until
  // execve has used them.
  for (std::string& text : env_texts) env_pointers.push_back(text.data());
  env_pointers.push_back(nullptr);
  std::vector<std::string> args = argv;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int in = open("/dev/null", O_RDONLY);
    // Output goes to files rather than pipes, so a program that prints a lot cannot block on a
    // full pipe that nobody reads.
    int out = open(out_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Exit codes 126 and 127 mark a failed start: the first for the folder, the second for the
    // program.
    if (chdir(work_dir.c_str()) != 0) _exit(126);
    execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
}

Child::~Child() {
  if (running()) {
    kill(pid_, SIGKILL);
    wait(Seconds(10));
  }
}

// waitpid can collect a process only once, so its status is stored and later calls answer from it
// without asking again.
bool Child::running() {
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return !status_;
}

// Waits for the end and kills the process at the limit; `finished` then is false. Either way
// `status_` is set before the code is worked out.
ExitStatus Child::wait(Seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (running() && Clock::now() < deadline) pause_briefly();
  ExitStatus result;
  if (running()) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = status;
    result.finished = false;
  } else {
    result.finished = true;
  }
  // An end by signal is reported as a shell does it: SIGKILL is 9 and gives 137.
  result.code = WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
  return result;
}

std::string Child::describe() const {
  return "--- stdout:\n" + out() + "\n--- stderr:\n" + err();
}

namespace {

// Xlib's default handler would end the whole test process on such an error.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // windows may vanish while looked at

std::optional<long> window_pid(Display* display, Window window) {
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  std::optional<long> pid;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data && count == 1 && format == 32)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

std::string window_title(Display* display, Window window) {
  Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  std::string title;
  // The length is counted in units of four bytes, so up to 4096 bytes of the title are read. A
  // window without this property gives an empty title.
  if (XGetWindowProperty(display, window, name_atom, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                         &data) == Success &&
      data)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

}  // namespace

XClient::XClient(const std::string& display_name) {
  XSetErrorHandler(ignore_x_errors);
  display_ = XOpenDisplay(display_name.c_str());
  if (!display_) throw std::runtime_error("cannot open X display " + display_name);
  // Asks for events about top-level windows. The XSync makes sure the server has handled the
  // request before the constructor returns, so a program started afterwards cannot map a window
  // unnoticed.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

unsigned long XClient::wait_for_window(pid_t pid, const std::string& title, Seconds limit,
                                       const std::function<bool()>& alive) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && alive()) {
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    // Looking at direct children of the root is enough, because there is no window manager to put
    // them inside frames.
    if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children, &count)) {
      for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        // The process id alone would not do, since a program can own further top-level windows.
        if (window_pid(display_, children[i]) == pid && window_title(display_, children[i]) == title) {
          Window found = children[i];
          XFree(children);
          return found;
        }
      }
      if (children) XFree(children);
    }
    pause_briefly();
  }
  // X gives no window the id 0, so callers can use it for "not found".
  return 0;
}

bool XClient::saw_window_mapped() {
  // Brings in all events sent so far without discarding them. The loop then empties the queue, so
  // a second call tells only of windows mapped since.
  XSync(display_, False);
  bool mapped = false;
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MapNotify) mapped = true;
  }
  return mapped;
}

Geometry XClient::geometry(unsigned long window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  int x = 0, y = 0;
  Window child;
  // The attributes give a position relative to the parent window, so the window's own corner (0,
  // 0) is translated to the root to get the place on the screen.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

SizeHints XClient::size_hints(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  SizeHints result;
  if (!XGetWMNormalHints(display_, window, &hints, &supplied)) return result;
  // A field counts only if its flag is set. Otherwise the limit stays empty, which tells "no limit
  // given" from a limit of zero.
  if (hints.flags & PMinSize) result.min = std::make_pair(hints.min_width, hints.min_height);
  if (hints.flags & PMaxSize) result.max = std::make_pair(hints.max_width, hints.max_height);
  return result;
}

bool XClient::wait_for_drawn_content(unsigned long window, Seconds limit) {
  // An empty window or web view is one or two flat colours; rendered text
  // brings many shades with it.
  constexpr size_t enough = 8;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    Geometry g = geometry(window);
    // This can fail, for instance when the window has just vanished. The loop then tries again
    // until the limit.
    XImage* image = XGetImage(display_, window, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
    if (image) {
      std::set<unsigned long> colours;
      // Every second row is enough for a sample, and both loops stop once enough colours are
      // found.
      for (int y = 0; y < g.height && colours.size() < enough; y += 2)
        for (int x = 0; x < g.width && colours.size() < enough; ++x) colours.insert(XGetPixel(image, x, y));
      XDestroyImage(image);
      if (colours.size() >= enough) return true;
    }
    pause_briefly();
  }
  return false;
}

namespace {

// A channel of an X pixel value as 0..255, from the image's channel mask.
unsigned channel(unsigned long pixel, unsigned long mask) {
  // A mask of zero has no lowest set bit, so the loop below would not end.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  // For pixel 0x339966 and mask 0xFF00 the shift is 8 and `max` is 255, giving 0x99 = 153.
  // Narrower channels are stretched: 31 of 31 also becomes 255.
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool XClient::wait_for_colour(unsigned long window, unsigned char red, unsigned char green, unsigned char blue,
                              size_t count, Seconds limit) {
  // Allows for small rounding in drawing: a wanted 153 accepts 149 to 157. The larger value comes
  // first because unsigned subtraction would wrap.
  auto near = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) <= 4; };
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    Geometry g = geometry(window);
    XImage* image = XGetImage(display_, window, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
    if (image) {
      // Counted afresh for each image, so all the pixels must be visible at the same moment.
      size_t found = 0;
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          const unsigned long pixel = XGetPixel(image, x, y);
          if (near(channel(pixel, image->red_mask), red) && near(channel(pixel, image->green_mask), green) &&
              near(channel(pixel, image->blue_mask), blue))
            ++found;
        }
      XDestroyImage(image);
      if (found >= count) return true;
    }
    pause_briefly();
  }
  return false;
}

void XClient::request_close(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // This is the message a window manager sends for the close button. It leaves the closing to the
  // program, unlike destroying the window or killing the client.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  // Without the flush the event could stay in Xlib's buffer while the test already waits for the
  // program to end.
  XFlush(display_);
}
