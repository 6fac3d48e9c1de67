#pragma once

// Helpers for tests that run real windows: a private Xvfb server with a
// known screen, child processes with their own environment and captured
// output, and an X client that finds, measures and closes their windows.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Seconds = std::chrono::seconds;

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, const std::string& text);
std::string read_file(const std::filesystem::path& file);

// Xvfb on a free display number, 1920x1080 with 24-bit colour. Throws when
// it cannot start (Xvfb is part of the test set-up).
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }
  static constexpr int width = 1920;
  static constexpr int height = 1080;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Environment changes for a child: set (value) or removed (nullopt).
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct ExitStatus {
  bool finished = false;  // false: still running at the deadline (then killed)
  int code = -1;          // the exit code, or 128 + signal
};

// A child process with stdout and stderr captured in files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const EnvChanges& env, const std::filesystem::path& work_dir);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits up to `limit` for the child to end; kills it when it does not.
  ExitStatus wait(Seconds limit);
  std::string out() const { return read_file(out_file_); }
  std::string err() const { return read_file(err_file_); }
  std::string describe() const;  // both outputs, for failure messages

 private:
  TempDir files_;
  std::filesystem::path out_file_, err_file_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

struct SizeHints {
  std::optional<std::pair<int, int>> min, max;
};

// An X client on the given display, watching the root window from its
// creation on, so no window mapped afterwards goes unnoticed.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  // The viewable top-level window of process `pid` titled `title`; 0 when
  // none appeared before `alive` turned false or `limit` passed.
  unsigned long wait_for_window(pid_t pid, const std::string& title, Seconds limit,
                                const std::function<bool()>& alive);
  // Whether any window was mapped since this client started.
  bool saw_window_mapped();
  Geometry geometry(unsigned long window);
  SizeHints size_hints(unsigned long window);
  // Waits until the window shows drawn content (text, with its many shades)
  // rather than an empty surface.
  bool wait_for_drawn_content(unsigned long window, Seconds limit);
  // Waits until at least `count` pixels of the window show the colour
  // (each channel within 4 of it).
  bool wait_for_colour(unsigned long window, unsigned char red, unsigned char green, unsigned char blue, size_t count,
                       Seconds limit);
  // Asks the window to close as a window manager does when the user clicks
  // its close button (WM_DELETE_WINDOW).
  void request_close(unsigned long window);

 private:
  struct _XDisplay* display_ = nullptr;
};
