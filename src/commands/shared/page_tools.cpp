/*
 * Assembles and runs the page tools' Python scripts and decides whose answer the user gets.
 * answer_in_order() takes the finished in-process attempt first and starts the script only after a
 * plain failure, so a script run costs nothing when the in-process work settled the matter. The
 * script's report is then mapped to a reply.
 */
#include "commands/shared/page_tools.h"

#include "lib/embedded_scripts.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/json.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo::pages {

std::string script_text(std::string_view name) {
  std::string text(embedded_script("shared/script_prelude.py"));
  // Keeps the prelude's last line and the script's first one apart, even if the prelude ends
  // without a line break.
  text += '\n';
  text += embedded_script(name);
  return text;
}

std::string page_list_json(const std::vector<std::uint32_t>& pages) { return to_json_text(Json(pages)); }

std::vector<std::string_view> status_fields(std::string_view value) {
  std::vector<std::string_view> fields;
  // The last field is pushed before the return, so the result is never empty: "" gives one empty
  // field and "3:" gives "3" and "". The fields are views into the caller's text, which must
  // outlive them.
  while (true) {
    size_t colon = value.find(':');
    fields.push_back(value.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    value.remove_prefix(colon + 1);
  }
}

ScriptReport run_pdf_script(const Settings& settings, std::string_view script_name, const std::string& output_path,
                            const std::function<std::vector<std::string>(const std::string& output)>& make_args,
                            std::string_view refusal_prefix, const std::vector<PdfSource>& sources) {
  // The qualified name reaches the library's function, which takes the script's text where this
  // one takes its name.
  return zarvo::run_pdf_script(settings.python, script_text(script_name), output_path, make_args, refusal_prefix,
                               std::nullopt, sources);
}

Reply answer_in_order(const Settings& settings, const std::string& output, Attempt<Json> in_process,
                      const FallbackScript& script, const std::function<Json(std::string_view status)>& result_of_status,
                      const BothFailed& both_failed) {
  if (in_process.done) return Reply::success(*in_process.done);
  // A refusal is the answer: the script would meet the same document, and
  // what the in-process work refuses on purpose can crash the script's
  // reader.
  if (in_process.refused) return Reply::failure(in_process.message);
  auto report = run_pdf_script(settings, script.name, output, script.make_args, script.refusal_prefix, script.sources);
  using Kind = ScriptReport::Kind;
  switch (report.kind) {
    case Kind::not_started:
      return Reply::failure(format_message("Không thể chạy Python: {}", {report.text}));
    case Kind::success:
      return Reply::success(result_of_status(report.text));
    case Kind::refusal:
      return Reply::failure(report.text);
    case Kind::failure:
      break;
  }
  // Reached only when both ways failed, so both error texts are at hand.
  return Reply::failure(both_failed(report.text, in_process.message));
}

std::vector<QPDFObjectHandle> document_pages(QPDF& pdf) {
  try {
    return pdf.getAllPages();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace zarvo::pages
