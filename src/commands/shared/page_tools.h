#pragma once

// Pieces shared by the page tools (merge, split, page count, extract, remove,
// reorder, rotate): running their scripts and the in-process page work.

#include <qpdf/QPDF.hh>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace zarvo::pages
