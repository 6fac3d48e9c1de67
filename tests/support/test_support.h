#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/fs_util.h"
#include "lib/process.h"

namespace zarvo::test {

// Calls a command through the dispatcher and waits for its reply.
Reply invoke(const std::string& command, const Json& args, const Settings& settings = {});

// A fresh private folder for one test, removed afterwards. Not one of the
// program's own temporary folders: it holds only what the test puts there.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

// Writes a file (parents must exist).
void write_file(const std::string& path, std::string_view bytes, bool executable = false);
std::string read_whole_file(const std::string& path);

// An executable shell script standing in for a program (an interpreter
// without modules, a misbehaving qpdf, ...).
std::string fake_program(const Scratch& scratch, const std::string& name, const std::string& body);

// The real interpreter started without its site packages: it runs the
// scripts but cannot import pikepdf, fitz or reportlab, so tools take their
// fallbacks.
std::string python_without_pikepdf(const Scratch& scratch);

// The names of the entries of a folder.
std::set<std::string> folder_entries(const std::string& folder);

// True once the process has ended (a zombie waiting for its parent counts),
// looking for up to a few seconds.
bool process_ends(pid_t pid);

// Runs zarvo-invoke and returns its exit code and standard output.
struct InvokeRun {
  int exit_code;
  std::string out;
};
InvokeRun run_zarvo_invoke(const std::vector<std::string>& args);

// Runs a program the tests read files with (python3, qpdf, poppler, gs) and
// waits for it; throws when it cannot be started (scripts/setup.sh installs
// them).
ProcessResult run_tool(const std::string& program, std::vector<std::string> args);

}  // namespace zarvo::test
