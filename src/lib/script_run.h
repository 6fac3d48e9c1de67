#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "lib/process.h"
#include "lib/result.h"
#include "lib/utf8_text.h"

namespace zarvo {

// Runs an embedded script as `INTERPRETER -c SCRIPT ARGS...` and waits for
// it, however long it takes. The working folder is kept off the module path
// (a stray json.py there must not be imported) and the child writes UTF-8
// whatever the locale. `input`, when given, is the script's standard input
// (for secrets and data too large for one argument); otherwise it reads the
// null device. Arguments too large for a command line (a long page list or
// text) reach the script through its standard input, ahead of `input`, and
// still appear in its sys.argv unchanged. The error is the system's text
// when the interpreter could not be started. A request on `stop` ends the
// run at once, the script and whatever it started killed (the result says
// so).
Result<ProcessResult> run_python_script(const std::string& interpreter, std::string_view script,
                                        const std::vector<std::string>& args,
                                        std::optional<std::string> input = std::nullopt,
                                        std::stop_token stop = {});

// Starts an embedded script as `INTERPRETER -c SCRIPT` that keeps running
// and talks with the program through its standard input and output, with
// the same protections as run_python_script. The error is the system's text
// when the interpreter could not be started.
Result<RunningProcess> start_python_script(const std::string& interpreter, std::string_view script);

// Lines cut at each line feed; a carriage return before the line feed goes
// with it; a last piece without line feed counts only when not empty.
std::vector<std::string> text_lines(std::string_view text);

// The first n characters (never cutting inside one), or the whole text.
std::string first_chars_of_text(std::string_view text, size_t n);

// Output paths a script printed one per line before its "DONE:" line.
std::vector<std::string> collect_script_output_paths(std::string_view decoded_out);

// Output paths a script printed as "PATH:" and the path's bytes in
// hexadecimal, one per line, so that a path holding a line break (or bytes
// that are not UTF-8) comes back whole. Other lines are not paths.
std::vector<std::string> collect_path_records(std::string_view out);

// The status line of a script's standard output: the first line beginning
// with the success prefix wins; only without one, the first beginning with
// the refusal prefix. Every leading repetition of the prefix is removed.
struct StatusLine {
  enum class Kind { none, success, refusal };
  Kind kind = Kind::none;
  std::string value;

  bool success() const { return kind == Kind::success; }
  bool refusal() const { return kind == Kind::refusal; }
};
StatusLine read_status_line(std::string_view decoded_out, std::string_view success_prefix = "OK:",
                            std::string_view refusal_prefix = "ERR:");

// A status value read as a number: an optional "+" then decimal digits that
// fit the type; anything else reads as 0.
template <class T>
T read_status_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace zarvo
