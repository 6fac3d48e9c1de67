#include "lib/script_run.h"

#include "lib/format.h"

namespace zarvo {

namespace {

// Arguments larger than this in all (a long page list, a long search text)
// do not fit a command line: the system refuses one argument of 128 KiB.
constexpr size_t kLargestArguments = 64 * 1024;

// Put in front of a script whose arguments arrive on the first line of its
// standard input: each as "x" and its bytes in hexadecimal, separated by
// spaces. They become sys.argv exactly as a command line would have given
// them; the rest of the input stays for the script.
constexpr std::string_view kArgumentsFromInput =
    "import sys as _zarvo_sys, os as _zarvo_os\n"
    "_zarvo_sys.argv[1:] = [_zarvo_os.fsdecode(bytes.fromhex(_a[1:].decode()))"
    " for _a in _zarvo_sys.stdin.buffer.readline().split()]\n"
    "del _zarvo_sys, _zarvo_os\n";

// Put in front of every script: a failure it does not handle itself ends it
// with exit status 1 and one line "Kind: message" on standard error, without
// a line break, as some tools quote that output whole. They quote the
// beginning of it to the user, and a traceback would fill that with file and
// line numbers of a script the user never sees. The line
// goes to sys.stderr as it stands then, so a script may point it elsewhere.
constexpr std::string_view kFailureLine =
    "def _zarvo_report_failure(kind, error, trace, sys=__import__('sys')):\n"
    "    try:\n"
    "        sys.stdout.flush()\n"
    "    except Exception:\n"
    "        pass\n"
    "    sys.stderr.write('%s: %s' % (kind.__name__, error))\n"
    "    sys.stderr.flush()\n"
    "__import__('sys').excepthook = _zarvo_report_failure\n"
    "del _zarvo_report_failure\n";

std::string arguments_line(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) line += (line.empty() ? "x" : " x") + hex_text(arg);
  return line + "\n";
}

}  // namespace

Result<ProcessResult> run_python_script(const std::string& interpreter, std::string_view script,
                                        const std::vector<std::string>& args, std::optional<std::string> input,
                                        std::stop_token stop) {
  ProcessSpec request;
  request.program = interpreter;
  request.stop = std::move(stop);
  request.env = {{"PYTHONSAFEPATH", "1"}, {"PYTHONIOENCODING", "utf-8"}};
  size_t argument_bytes = 0;
  for (const auto& arg : args) argument_bytes += arg.size();
  if (argument_bytes <= kLargestArguments) {
    request.args = {"-c", std::string(kFailureLine) + std::string(script)};
    request.args.insert(request.args.end(), args.begin(), args.end());
    request.input = std::move(input);
  } else {
    request.args = {"-c", std::string(kFailureLine) + std::string(kArgumentsFromInput) + std::string(script)};
    request.input = arguments_line(args) + input.value_or("");
  }
  return run_process(request);
}

Result<RunningProcess> start_python_script(const std::string& interpreter, std::string_view script) {
  ProcessSpec request;
  request.program = interpreter;
  request.env = {{"PYTHONSAFEPATH", "1"}, {"PYTHONIOENCODING", "utf-8"}};
  request.args = {"-c", std::string(kFailureLine) + std::string(script)};
  return start_running_process(request);
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string first_chars_of_text(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

std::vector<std::string> collect_path_records(std::string_view out) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::string> paths;
  for (const auto& line : text_lines(out)) {
    if (line.rfind("PATH:", 0) != 0 || line.size() % 2 == 0) continue;
    std::string path;
    bool whole = true;
    for (size_t i = 5; i + 1 < line.size() && whole; i += 2) {
      int high = value(line[i]), low = value(line[i + 1]);
      whole = high >= 0 && low >= 0;
      path += static_cast<char>(high * 16 + low);
    }
    if (whole) paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<std::string> collect_script_output_paths(std::string_view decoded_out) {
  std::vector<std::string> paths;
  for (auto& line : text_lines(decoded_out)) {
    if (line.empty() || line.rfind("DONE:", 0) == 0) continue;
    paths.push_back(std::move(line));
  }
  return paths;
}

namespace {

std::string strip_repeated_prefix(std::string_view line, std::string_view prefix) {
  while (!prefix.empty() && line.substr(0, prefix.size()) == prefix) line.remove_prefix(prefix.size());
  return std::string(line);
}

}  // namespace

StatusLine read_status_line(std::string_view decoded_out, std::string_view success_prefix,
                            std::string_view refusal_prefix) {
  auto lines = text_lines(decoded_out);
  for (const auto& line : lines)
    if (line.rfind(success_prefix, 0) == 0)
      return {StatusLine::Kind::success, strip_repeated_prefix(line, success_prefix)};
  if (!refusal_prefix.empty())
    for (const auto& line : lines)
      if (line.rfind(refusal_prefix, 0) == 0)
        return {StatusLine::Kind::refusal, strip_repeated_prefix(line, refusal_prefix)};
  return {};
}

}  // namespace zarvo
