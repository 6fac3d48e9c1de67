// compare_pdf: compares the text of two PDFs page by page with an embedded
// script and reports the added and removed lines of every changed page.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/shared/page_limits.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/pdf_script.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

// One entry of the script's diff list. Page stays 0 when the entry gives no usable number.
struct PageDiff {
  std::uint32_t page = 0;
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

// The counts are taken from the script's report as they stand; total_changes is not worked out
// from diffs. The message stays empty until compare_pdf fills it in.
struct CompareResult {
  std::uint32_t total_pages_a = 0;
  std::uint32_t total_pages_b = 0;
  std::vector<PageDiff> diffs;
  std::uint32_t total_changes = 0;
  std::string message;

  Json to_json() const {
    Json j = Json::object();
    j["total_pages_a"] = total_pages_a;
    j["total_pages_b"] = total_pages_b;
    // Set before the loop so that a comparison without differences gives an empty array; otherwise
    // the key would be missing.
    j["diffs"] = Json::array();
    for (const auto& d : diffs) {
      Json diff = Json::object();
      diff["page"] = d.page;
      diff["added"] = d.added;
      diff["removed"] = d.removed;
      j["diffs"].push_back(std::move(diff));
    }
    j["total_changes"] = total_changes;
    j["message"] = message;
    return j;
  }
};

// A report count: a non-negative integer keeps its low 32 bits; a missing
// key or any other value counts as 0.
std::uint32_t report_count(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end()) return 0;
  // The JSON parser stores non-negative integers as unsigned, so parsed counts come through here.
  // 4294967301 keeps its low 32 bits and becomes 5, while 2.0 is a floating-point value and falls
  // through to 0.
  if (it->is_number_unsigned()) return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(it->get<std::int64_t>());
  return 0;
}

// Keeps the strings in their order and skips other elements: ["a", 3, "b"] gives "a" and "b". A
// missing key or a value that is not an array gives an empty list.
std::vector<std::string> report_lines(const Json& diff, const char* key) {
  std::vector<std::string> lines;
  if (!diff.is_object()) return lines;
  auto it = diff.find(key);
  if (it == diff.end() || !it->is_array()) return lines;
  for (const auto& line : *it)
    if (line.is_string()) lines.push_back(line.get<std::string>());
  return lines;
}

// Gives one PageDiff per entry, even for an entry that is not an object, which becomes page 0 with
// empty lists. The page count in the final message relies on this size.
std::vector<PageDiff> parse_page_diffs(const Json& diffs) {
  std::vector<PageDiff> out;
  for (const auto& diff : diffs)
    out.push_back({report_count(diff, "page"), report_lines(diff, "added"), report_lines(diff, "removed")});
  return out;
}

// Outcome of searching the script's output. The result is meaningful only for report and the error
// only for parse_error; no_report is the starting state.
struct ReportReading {
  enum class Kind { report, no_report, parse_error } kind = Kind::no_report;
  CompareResult result;
  std::string error;
};

// Only the first "JSON:" line counts, even when it cannot be read. Fields of
// unexpected kinds are no error: they read as 0 and empty lists.
ReportReading read_compare_report(const std::vector<std::string>& lines) {
  ReportReading reading;
  for (const auto& line : lines) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. Other output before the report is passed over.
    if (line.rfind("JSON:", 0) != 0) continue;
    // A view lets the prefix be cut off without copying the line. Repeated prefixes are all
    // removed, so "JSON:JSON:{}" is parsed as {}.
    std::string_view text = line;
    while (text.rfind("JSON:", 0) == 0) text.remove_prefix(5);
    Json report;
    try {
      // Text that is empty after the prefix also throws, so a bare "JSON:" line ends as
      // parse_error and not as no_report.
      report = Json::parse(std::string(text));
    } catch (const Json::exception& e) {
      reading.kind = ReportReading::Kind::parse_error;
      reading.error = e.what();
      return reading;
    }
    // Set for any text that parses. A bare number or array is still a report, with its counts at 0
    // and no diffs.
    reading.kind = ReportReading::Kind::report;
    reading.result.total_pages_a = report_count(report, "total_pages_a");
    reading.result.total_pages_b = report_count(report, "total_pages_b");
    reading.result.total_changes = report_count(report, "total_changes");
    if (report.is_object()) {
      auto diffs = report.find("diffs");
      if (diffs != report.end() && diffs->is_array()) reading.result.diffs = parse_page_diffs(*diffs);
    }
    return reading;
  }
  // No line had the prefix, so the kind is still no_report and compare_pdf turns to the script's
  // error output.
  return reading;
}

// Checks both files before starting Python, so a bad path is reported under its own label, "File
// A" or "File B", and not as a script error.
Reply compare_pdf(const Args& args) {
  std::string file_a = args.path("fileA");
  std::string file_b = args.path("fileB");
  if (auto usable = check_input_file(file_a, "File A"); !usable) return Reply::failure(usable.error());
  if (auto usable = check_input_file(file_b, "File B"); !usable) return Reply::failure(usable.error());

  auto run = run_python_script(args.settings().python, page_script_text(args.settings(), "pdf_compare/compare.py"),
                               {file_a, file_b});
  if (!run) return Reply::failure(format_message("Không thể chạy Python: {}", {run.error()}));
  // Comes before the output is read, so a time limit message wins over any report the script
  // printed.
  if (auto late = page_time_limit_message(*run, args.settings())) return Reply::failure(*late);

  // The report alone decides; the exit status is not looked at.
  auto reading = read_compare_report(text_lines(string_from_utf8_lossy(run->out)));
  // Both failure kinds return from inside the switch; only a report goes on to the code below.
  switch (reading.kind) {
    case ReportReading::Kind::no_report:
      return Reply::failure(
          format_message("Lỗi compare: {}", {first_chars_of_text(script_errors(run->err), 300)}));
    case ReportReading::Kind::parse_error:
      return Reply::failure(format_message("Parse error: {}", {reading.error}));
    case ReportReading::Kind::report:
      break;
  }
  // A reference, so the message is set on the result being returned without copying the diffs. The
  // change count alone picks the wording, and the page number in it is the number of diff entries:
  // 7 changes in 2 entries reads as 7 changes on 2 pages.
  CompareResult& result = reading.result;
  result.message = result.total_changes != 0
                       ? format_message("Tìm thấy {} thay đổi trên {} trang!",
                                        {std::to_string(result.total_changes), std::to_string(result.diffs.size())})
                       : "Hai file PDF giống nhau hoàn toàn!";
  return Reply::success(result.to_json());
}

constexpr CommandSpec kCommands[] = {{"compare_pdf", false, compare_pdf}};

}  // namespace

// The span points at the file's constant array, which lives as long as the program, so callers may
// keep it.
std::span<const CommandSpec> pdf_compare_commands() { return kCommands; }

}  // namespace zarvo
