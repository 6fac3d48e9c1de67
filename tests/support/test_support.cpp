/*
 * Gives tests what they need to run commands and prepare files. Commands go through a Dispatcher
 * in the test process or through zarvo-invoke as a child process; the helpers that start children
 * throw when the start fails, but hand a non-zero exit code back to the caller. Fake programs are
 * written into a Scratch folder, which must outlive their use.
 */
#include "support/test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "lib/process.h"

namespace zarvo::test {

Reply invoke(const std::string& command, const Json& args, const Settings& settings) {
  return Dispatcher(settings).call(command, args);
}

Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarvo-test-XXXXXX";
  // mkdtemp replaces the six X's inside pattern itself, so root_ is taken from it only afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a test folder: " + os_error_text(errno));
  root_ = pattern;
}

Scratch::~Scratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void write_file(const std::string& path, std::string_view bytes, bool executable) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close, so a failed flush of buffered bytes counts too.
  if (!out) throw std::runtime_error("cannot write " + path);
  if (executable) ::chmod(path.c_str(), 0755);
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string fake_program(const Scratch& scratch, const std::string& name, const std::string& body) {
  std::string path = scratch.path(name);
  write_file(path, "#!/bin/sh\n" + body + "\n", true);
  return path;
}

std::string python_without_pikepdf(const Scratch& scratch) {
  // exec puts Python in the shell's place under the same process id, and "$@" passes arguments
  // with spaces through whole.
  return fake_program(scratch, "python-without-pikepdf", std::string("exec ") + ZARVO_PYTHON + " -S \"$@\"");
}

std::set<std::string> folder_entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

bool process_ends(pid_t pid) {
  for (int i = 0; i < 250; ++i) {
    std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    // The state letter stands two places after the parenthesis closing the program name. The name
    // may hold parentheses itself, so the last one counts: "12 (a) b) Z" gives Z. An entry that is
    // gone reads as empty text. 250 rounds of 20 ms make about 5 seconds.
    size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z'))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

InvokeRun run_zarvo_invoke(const std::vector<std::string>& args) {
  ProcessSpec request;
  request.program = ZARVO_INVOKE_PATH;
  request.args = args;
  auto run = run_process(request);
  if (!run) throw std::runtime_error("cannot start zarvo-invoke: " + run.error());
  return {run->exit_code, run->out};
}

ProcessResult run_tool(const std::string& program, std::vector<std::string> args) {
  ProcessSpec request;
  request.program = program;
  request.args = std::move(args);
  auto run = run_process(request);
  if (!run) throw std::runtime_error(program + " cannot be started: " + run.error());
  return std::move(run.value());
}

}  // namespace zarvo::test
