#pragma once

// Pieces shared by the page tools (merge, split, page count, extract, remove,
// reorder, rotate): running their scripts, the in-process page work, and the
// order in which they try the two.

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/dispatcher.h"
#include "lib/json.h"
#include "lib/pdf_script.h"
#include "lib/settings.h"

namespace zarvo::pages {

// The text run for a page tool's script: the shared prelude (error reporting)
// followed by the tool's own script, named by its path below src/commands.
std::string script_text(std::string_view name);

// Page numbers as the scripts read them: one compact JSON array ("[3,1,2]").
std::string page_list_json(const std::vector<std::uint32_t>& pages);

using ScriptReport = PdfScriptReport;

// Runs a page tool's script (with the prelude) whose result is the PDF at
// `output_path`, as run_pdf_script does; "ERR:" lines are refusals unless
// another prefix is given; `sources` as run_pdf_script takes them.
ScriptReport run_pdf_script(const Settings& settings, std::string_view script_name, const std::string& output_path,
                            const std::function<std::vector<std::string>(const std::string& output)>& make_args,
                            std::string_view refusal_prefix = "ERR:", const std::vector<PdfSource>& sources = {});

// The fields of a status value separated by ":" ("3:2" gives "3" and "2").
std::vector<std::string_view> status_fields(std::string_view value);


// The pages of a document in order; empty when it has no usable page tree.
std::vector<QPDFObjectHandle> document_pages(QPDF& pdf);

// What an in-process page tool did: its result, a refusal (the text is the
// user's answer as it stands) or a failure (the text says why, for the
// message that names every attempt).
template <class T>
struct Attempt {
  std::optional<T> done;
  bool refused = false;
  std::string message;

  static Attempt success(T value) { return {std::move(value), false, {}}; }
  static Attempt refusal(std::string text) { return {std::nullopt, true, std::move(text)}; }
  static Attempt failure(std::string text) { return {std::nullopt, false, std::move(text)}; }
};

// An input that did not load: a refusal when the loader refused it on
// purpose (the scripts' readers would crash on it), else a failure that lets
// the script try; `text` is the answer.
template <class A, class Loaded>
A load_failure(const Loaded& loaded, std::string text) {
  return loaded.refused() ? A::refusal(std::move(text)) : A::failure(std::move(text));
}

// The script a page tool falls back on (run as run_pdf_script above runs
// it): its name below src/commands, its arguments built from the path it
// writes, the prefix of its refusal lines ("" when it has none) and the
// documents it reads.
struct FallbackScript {
  std::string_view name;
  std::function<std::vector<std::string>(const std::string& output)> make_args;
  std::string_view refusal_prefix = "ERR:";
  std::vector<PdfSource> sources;
};

// Words the answer when both ways failed, from the script's error text and
// the in-process failure.
using BothFailed = std::function<std::string(const std::string& script_error, const std::string& in_process)>;

// The page tools' order of attempts. The in-process work's result or its
// refusal is the answer; only when it failed does the script run, writing
// `output`. Python that cannot be started ends it ("Không thể chạy Python:
// {}"); the script's success status (after "OK:") makes the result with
// `result_of_status`, its refusal is the answer as it stands, and when it
// failed too `both_failed` words the answer.
Reply answer_in_order(const Settings& settings, const std::string& output, Attempt<Json> in_process,
                      const FallbackScript& script, const std::function<Json(std::string_view status)>& result_of_status,
                      const BothFailed& both_failed);

// answer_in_order() for a tool whose result is a record with to_json().
template <class T>
Reply answer_in_order(const Settings& settings, const std::string& output, Attempt<T> in_process,
                      const FallbackScript& script,
                      const std::type_identity_t<std::function<T(std::string_view status)>>& result_of_status,
                      const BothFailed& both_failed) {
  Attempt<Json> first{std::nullopt, in_process.refused, std::move(in_process.message)};
  if (in_process.done) first.done = in_process.done->to_json();
  return answer_in_order(
      settings, output, std::move(first), script,
      [&](std::string_view status) { return result_of_status(status).to_json(); }, both_failed);
}

}  // namespace zarvo::pages
