#include "commands/pdf_repair/damaged_pdf.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "lib/fs_util.h"

namespace zarvo {
namespace {

bool is_pdf_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "N G R" for an object header "N G obj" whose keyword starts at `obj_at`.
std::optional<std::string> reference_to_header(std::string_view bytes, size_t obj_at) {
  size_t i = obj_at;
  auto skip_spaces = [&] {
    size_t start = i;
    while (i > 0 && is_pdf_space(bytes[i - 1])) --i;
    return i != start;
  };
  auto take_digits = [&]() -> std::optional<std::string_view> {
    size_t end = i;
    while (i > 0 && is_digit(bytes[i - 1])) --i;
    if (i == end || end - i > 10) return std::nullopt;
    return bytes.substr(i, end - i);
  };
  if (!skip_spaces()) return std::nullopt;
  auto generation = take_digits();
  if (!generation || !skip_spaces()) return std::nullopt;
  auto number = take_digits();
  if (!number || (i > 0 && std::isalnum(static_cast<unsigned char>(bytes[i - 1])))) return std::nullopt;
  return std::string(*number) + " " + std::string(*generation) + " R";
}

// The object that holds the last "/Type /Catalog" written as plain text (a
// later catalog replaces an earlier one in an updated file).
std::optional<std::string> last_catalog_reference(std::string_view bytes) {
  static constexpr std::string_view kCatalog = "/Catalog";
  static constexpr std::string_view kType = "/Type";
  for (size_t at = bytes.size(); at > 0;) {
    size_t found = bytes.rfind(kCatalog, at - 1);
    if (found == std::string_view::npos) return std::nullopt;
    at = found;
    size_t i = found;
    while (i > 0 && is_pdf_space(bytes[i - 1])) --i;
    if (i < kType.size() || bytes.substr(i - kType.size(), kType.size()) != kType) continue;
    // Walk back to the header of the object this dictionary belongs to;
    // meeting an "endobj" first means it belongs to none.
    for (size_t search = i - kType.size();;) {
      size_t keyword = bytes.rfind("obj", search);
      if (keyword == std::string_view::npos) break;
      if (keyword >= 3 && bytes.substr(keyword - 3, 3) == "end") break;
      if (auto reference = reference_to_header(bytes, keyword)) return reference;
      if (keyword == 0) break;
      search = keyword - 1;
    }
  }
  return std::nullopt;
}

Result<LoadedPdf> parse(const std::string& path, std::unique_ptr<std::string> bytes) {
  try {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile(path.c_str(), bytes->data(), bytes->size());
    return LoadedPdf(std::move(bytes), std::move(pdf));
  } catch (const std::exception& e) {
    return Result<LoadedPdf>::failure(error_text(e));
  }
}

}  // namespace

Result<LoadedPdf> load_damaged_pdf(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return Result<LoadedPdf>::failure(bytes.error());
  auto first = parse(path, std::make_unique<std::string>(*bytes));
  if (first) return first;
  auto catalog = last_catalog_reference(*bytes);
  if (!catalog) return first;
  auto patched = std::make_unique<std::string>(std::move(*bytes));
  *patched += "\ntrailer\n<< /Root " + *catalog + " >>\n";
  auto second = parse(path, std::move(patched));
  return second ? std::move(second) : std::move(first);
}

namespace {

constexpr const char* kInheritable[] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};
constexpr int kMaxTreeDepth = 256;

// Walks a page tree collecting its pages in order, carrying inherited
// attributes down so that each page keeps what it showed.
class PageCollector {
 public:
  explicit PageCollector(QPDF& pdf) : pdf_(pdf) {}

  void visit(QPDFObjectHandle node, std::map<std::string, QPDFObjectHandle> inherited, int depth) {
    if (!node.isDictionary() || depth > kMaxTreeDepth) return;
    auto type = node.getKey("/Type");
    const bool is_page = type.isNameAndEquals("/Page");
    if (!is_page && (type.isNameAndEquals("/Pages") || node.getKey("/Kids").isArray())) {
      if (node.isIndirect() && !visited_nodes_.insert(node.getObjGen()).second) return;  // a loop
      for (const char* key : kInheritable)
        if (!node.getKey(key).isNull()) inherited[key] = shared_value(node, key);
      auto kids = node.getKey("/Kids");
      if (!kids.isArray()) return;
      for (auto& kid : kids.aitems()) visit(kid, inherited, depth + 1);
      return;
    }
    // A dictionary without a type where a page belongs is taken for one
    // (sloppy writers omit it); anything else in the tree is not a page.
    if (is_page || type.isNull()) take_page(node, inherited);
  }

  std::vector<QPDFObjectHandle>& pages() { return pages_; }

 private:
  // An inherited value made indirect so that every page can share it.
  QPDFObjectHandle shared_value(QPDFObjectHandle node, const char* key) {
    auto value = node.getKey(key);
    if (!value.isIndirect() && (value.isDictionary() || value.isArray())) {
      value = pdf_.makeIndirectObject(value.shallowCopy());
      node.replaceKey(key, value);
    }
    return value;
  }

  void take_page(QPDFObjectHandle node, const std::map<std::string, QPDFObjectHandle>& inherited) {
    QPDFObjectHandle page = node;
    if (!node.isIndirect())
      page = pdf_.makeIndirectObject(node.shallowCopy());
    else if (!taken_pages_.insert(node.getObjGen()).second)
      page = pdf_.makeIndirectObject(node.shallowCopy());  // listed twice: a page of its own each time
    for (const auto& [key, value] : inherited)
      if (page.getKey(key).isNull()) page.replaceKey(key, value);
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    pages_.push_back(page);
  }

  QPDF& pdf_;
  std::set<QPDFObjGen> visited_nodes_;
  std::set<QPDFObjGen> taken_pages_;
  std::vector<QPDFObjectHandle> pages_;
};

}  // namespace

std::uint32_t rebuild_page_tree(QPDF& pdf) {
  try {
    auto root = pdf.getRoot();
    auto old_tree = root.getKey("/Pages");
    if (!old_tree.isDictionary()) return 0;
    PageCollector collector(pdf);
    collector.visit(old_tree, {}, 0);
    auto& pages = collector.pages();
    if (pages.empty()) return 0;

    auto tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(pages));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
    for (auto& page : pages) page.replaceKey("/Parent", tree);
    root.replaceKey("/Pages", tree);
    pdf.updateAllPagesCache();
    return static_cast<std::uint32_t>(pages.size());
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace zarvo
