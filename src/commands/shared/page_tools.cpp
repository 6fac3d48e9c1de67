#include "commands/shared/page_tools.h"

#include "lib/embedded_scripts.h"
#include "lib/fs_util.h"
#include "lib/json.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo::pages {

std::string script_text(std::string_view name) {
  std::string text(embedded_script("shared/script_prelude.py"));
  text += '\n';
  text += embedded_script(name);
  return text;
}

std::string page_list_json(const std::vector<std::uint32_t>& pages) { return to_json_text(Json(pages)); }

std::vector<std::string_view> status_fields(std::string_view value) {
  std::vector<std::string_view> fields;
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
  return zarvo::run_pdf_script(settings.python, script_text(script_name), output_path, make_args, refusal_prefix,
                               std::nullopt, sources);
}

std::vector<QPDFObjectHandle> document_pages(QPDF& pdf) {
  try {
    return pdf.getAllPages();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace zarvo::pages
