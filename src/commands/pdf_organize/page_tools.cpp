/*
 * Supports page commands in two ways: running embedded Python scripts that write a PDF, and
 * handling pages directly through QPDF. On the script side, the prelude and script are joined, run
 * against a temporary output, and judged by status line and file header before the output is
 * committed. On the QPDF side, pages are listed, appended to another document, or cleared of
 * references that point outside the page tree. The two sides share no state.
 */
#include "commands/pdf_organize/page_tools.h"

#include <fstream>
#include <set>

#include "lib/embedded_scripts.h"
#include "lib/fs_util.h"
#include "lib/json.h"
#include "lib/pdf_io.h"
#include "lib/script_run.h"

namespace zarvo::pages {

// The newline keeps the prelude's last line from running into the script's first.
std::string script_text(std::string_view name) {
  std::string text(embedded_script("pdf_organize/script_prelude.py"));
  text += '\n';
  text += embedded_script(name);
  return text;
}

std::string script_errors(std::string_view err) {
  std::string text = string_from_utf8_lossy(err);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string page_list_json(const std::vector<std::uint32_t>& pages) { return to_json_text(Json(pages)); }

// Splits at each colon: "12:3" gives {"12", "3"} and an empty value gives one empty field, so
// fields[0] can be read without a check. The views point into the caller's text, which must
// outlive them.
std::vector<std::string_view> status_fields(std::string_view value) {
  std::vector<std::string_view> fields;
  while (true) {
    size_t colon = value.find(':');
    fields.push_back(value.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    value.remove_prefix(colon + 1);
  }
}

// The signature must start at byte 0; a missing file or one under 5 bytes fails the read and gives
// false.
bool holds_pdf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  return in.read(head, sizeof head) && std::string_view(head, sizeof head) == "%PDF-";
}

ScriptReport run_pdf_script(const Settings& settings, std::string_view script_name, const std::string& output_path,
                            const std::function<std::vector<std::string>(const std::string& output)>& make_args,
                            std::string_view refusal_prefix) {
  using Kind = ScriptReport::Kind;
  // Without a file beside the output (missing or read-only folder) the script
  // could not write either; its fallback reports the save error.
  auto output = OutputFile::beside(output_path);
  if (!output) return {Kind::failure, output.error()};
  auto run = run_python_script(settings.python, script_text(script_name), make_args(output->path()));
  if (!run) return {Kind::not_started, run.error()};
  StatusLine status = read_status_line(string_from_utf8_lossy(run->out), "OK:", refusal_prefix);
  if (status.refusal()) return {Kind::refusal, status.value};
  std::string errors = script_errors(run->err);
  if (!status.success()) return {Kind::failure, errors};
  // An OK status alone is not enough: the output must begin like a PDF before commit, or a script
  // that wrote nothing usable would count as a success.
  if (!holds_pdf(output->path()))
    return {Kind::failure, errors.empty() ? "script báo thành công nhưng không ghi ra file PDF" : errors};
  if (auto committed = output->commit(); !committed) return {Kind::failure, committed.error()};
  return {Kind::success, status.value};
}

std::vector<QPDFObjectHandle> document_pages(QPDF& pdf) {
  try {
    // Returned as a copy, because QPDF updates its own page list when pages are added or removed.
    return pdf.getAllPages();
  } catch (const std::exception&) {
    return {};
  }
}

void append_pages(QPDF& target, const std::vector<QPDFObjectHandle>& pages) {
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

// Call this after the page tree has its final pages. It walks what the trailer reaches, using a
// list instead of recursion so deep nesting cannot exhaust the stack. With page 2 gone from the
// tree, a link's [page2 /Fit] becomes [null /Fit], keeping the other items in place, while a
// dictionary simply loses the key.
void cut_references_to_absent_pages(QPDF& pdf) {
  std::set<QPDFObjGen> kept;
  for (auto& page : document_pages(pdf)) kept.insert(page.getObjGen());
  auto absent_page = [&](QPDFObjectHandle& value) {
    return value.isIndirect() && !kept.count(value.getObjGen()) && value.isDictionary() &&
           value.getKey("/Type").isNameAndEquals("/Page");
  };
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> todo{pdf.getTrailer()};
  auto follow = [&](QPDFObjectHandle& value) {
    if (!(value.isDictionary() || value.isArray() || value.isStream())) return;
    // Only indirect objects are recorded. Direct ones all share the object id 0 0, so recording
    // them would make the second one look visited and leave its contents unsearched.
    if (value.isIndirect() && !seen.insert(value.getObjGen()).second) return;
    todo.push_back(value);
  };
  while (!todo.empty()) {
    QPDFObjectHandle node = todo.back();
    todo.pop_back();
    if (node.isStream()) node = node.getDict();
    if (node.isArray()) {
      for (int i = 0, n = node.getArrayNItems(); i < n; ++i) {
        auto value = node.getArrayItem(i);
        if (absent_page(value))
          node.setArrayItem(i, QPDFObjectHandle::newNull());
        else
          follow(value);
      }
    } else if (node.isDictionary()) {
      // getKeys returns a separate set, so removing a key does not disturb the loop.
      for (const auto& key : node.getKeys()) {
        auto value = node.getKey(key);
        if (absent_page(value))
          node.removeKey(key);
        else
          follow(value);
      }
    }
  }
}

}  // namespace zarvo::pages
