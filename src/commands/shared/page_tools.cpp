#include "commands/shared/page_tools.h"

#include <stdexcept>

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

void append_pages(QPDF& target, const std::vector<QPDFObjectHandle>& pages) {
  if (auto shallow = check_copy_depth(pages); !shallow) throw std::runtime_error(shallow.error());
  // QPDF pushes inherited attributes down onto the source's pages before it
  // copies one, never follows a page's /Parent, and turns references to
  // pages it does not copy into null; a page added twice becomes a copy.
  for (const auto& page : pages) target.addPage(page, false);
}

std::unique_ptr<QPDF> document_of_pages(const std::vector<QPDFObjectHandle>& pages) {
  auto pdf = new_empty_pdf();
  append_pages(*pdf, pages);
  return pdf;
}

}  // namespace zarvo::pages
