#include "commands/shared/page_assembly.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "lib/format.h"

namespace zarvo::pages {
namespace {

bool is_goto_action(QPDFObjectHandle action) {
  return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo");
}

// The destination an annotation or a bookmark leads to inside its document
// (its /Dest, or the /D of its GoTo action), or null when it has none
// (a web address, a file elsewhere, no action at all).
QPDFObjectHandle own_destination(QPDFObjectHandle item) {
  if (item.hasKey("/Dest")) return item.getKey("/Dest");
  auto action = item.getKey("/A");
  if (is_goto_action(action)) return action.getKey("/D");
  return QPDFObjectHandle::newNull();
}

// Whether the item leads somewhere in its document, and if so the page.
struct Target {
  bool internal = false;
  QPDFObjectHandle page;  // null when the destination leads nowhere
};

Target target_of(Destinations& destinations, QPDFObjectHandle item) {
  auto destination = own_destination(item);
  if (destination.isNull()) return {};
  auto resolved = destinations.resolve(destination);
  return {true, resolved.isArray() ? resolved.getArrayItem(0) : QPDFObjectHandle::newNull()};
}

std::set<QPDFObjGen> page_ids(QPDF& pdf) {
  std::set<QPDFObjGen> ids;
  for (auto page : pdf.getAllPages()) ids.insert(page.getObjGen());
  return ids;
}

bool on_a_page(QPDFObjectHandle page, const std::set<QPDFObjGen>& pages) {
  return page.isIndirect() && page.isDictionary() && pages.count(page.getObjGen());
}

// Links of every page whose destination is no page of the document go.
void drop_dead_links(QPDF& pdf, Destinations& destinations, const std::set<QPDFObjGen>& pages) {
  for (auto page : pdf.getAllPages()) {
    auto annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    auto kept = QPDFObjectHandle::newArray();
    bool dropped = false;
    for (auto& annot : annots.aitems()) {
      if (annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Link")) {
        auto target = target_of(destinations, annot);
        if (target.internal && !on_a_page(target.page, pages)) {
          dropped = true;
          continue;
        }
      }
      kept.appendItem(annot);
    }
    if (dropped) page.replaceKey("/Annots", kept);
  }
}

// Keeps the fields (and the kids of fields) that still have a widget on a
// page of the document; says whether `field` itself stays.
bool prune_field(QPDFObjectHandle field, const std::set<QPDFObjGen>& widgets, std::set<QPDFObjGen>& seen, int depth) {
  if (!field.isDictionary() || depth > kMaxNestingDepth) return false;
  if (field.isIndirect() && !seen.insert(field.getObjGen()).second) return false;
  bool keep = field.isIndirect() && widgets.count(field.getObjGen());
  auto kids = field.getKey("/Kids");
  if (kids.isArray()) {
    auto kept = QPDFObjectHandle::newArray();
    for (auto& kid : kids.aitems())
      if (prune_field(kid, widgets, seen, depth + 1)) kept.appendItem(kid);
    if (kept.getArrayNItems() != kids.getArrayNItems()) field.replaceKey("/Kids", kept);
    keep = keep || kept.getArrayNItems() > 0;
  }
  return keep;
}

void drop_fields_of_removed_pages(QPDF& pdf) {
  auto acroform = pdf.getRoot().getKey("/AcroForm");
  if (!acroform.isDictionary() || !acroform.getKey("/Fields").isArray()) return;
  std::set<QPDFObjGen> widgets;
  for (auto page : pdf.getAllPages()) {
    auto annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems())
      if (annot.isIndirect()) widgets.insert(annot.getObjGen());
  }
  std::set<QPDFObjGen> seen;
  auto kept = QPDFObjectHandle::newArray();
  for (auto& field : acroform.getKey("/Fields").aitems())
    if (prune_field(field, widgets, seen, 0)) kept.appendItem(field);
  acroform.replaceKey("/Fields", kept);
}

// Rebuilds the bookmarks under `parent` without those that lead to no page
// of the document (their children move up to nothing: a bookmark that still
// has children keeps its place without a destination). Returns the number
// of bookmarks shown under `parent` when it is open.
int prune_outline_level(Destinations& destinations, QPDFObjectHandle parent, const std::set<QPDFObjGen>& pages,
                        std::set<QPDFObjGen>& seen, int depth) {
  std::vector<QPDFObjectHandle> kept;
  std::vector<int> shown_under;
  if (depth <= kMaxNestingDepth) {
    for (auto item = parent.getKey("/First"); item.isDictionary(); item = item.getKey("/Next")) {
      if (item.isIndirect() && !seen.insert(item.getObjGen()).second) break;
      int shown = prune_outline_level(destinations, item, pages, seen, depth + 1);
      auto target = target_of(destinations, item);
      if (target.internal && !on_a_page(target.page, pages)) {
        item.removeKey("/Dest");
        if (is_goto_action(item.getKey("/A"))) item.removeKey("/A");
        if (!item.getKey("/First").isDictionary()) continue;
      }
      kept.push_back(item);
      shown_under.push_back(item.getKey("/Count").isInteger() && item.getKey("/Count").getIntValue() > 0 ? shown : 0);
    }
  }
  int shown = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    auto& item = kept[i];
    item.replaceKey("/Parent", parent);
    if (i > 0)
      item.replaceKey("/Prev", kept[i - 1]);
    else
      item.removeKey("/Prev");
    if (i + 1 < kept.size())
      item.replaceKey("/Next", kept[i + 1]);
    else
      item.removeKey("/Next");
    shown += 1 + shown_under[i];
  }
  if (kept.empty()) {
    parent.removeKey("/First");
    parent.removeKey("/Last");
    parent.removeKey("/Count");
    return 0;
  }
  parent.replaceKey("/First", kept.front());
  parent.replaceKey("/Last", kept.back());
  // A closed bookmark's /Count is negative; the outline root's is the number
  // of bookmarks shown.
  auto count = parent.getKey("/Count");
  bool closed = count.isInteger() && count.getIntValue() < 0;
  parent.replaceKey("/Count", QPDFObjectHandle::newInteger(closed ? -shown : shown));
  return shown;
}

void drop_dead_bookmarks(QPDF& pdf, Destinations& destinations, const std::set<QPDFObjGen>& pages) {
  auto outlines = pdf.getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return;
  std::set<QPDFObjGen> seen;
  prune_outline_level(destinations, outlines, pages, seen, 0);
}

void drop_dead_open_action(QPDF& pdf, Destinations& destinations, const std::set<QPDFObjGen>& pages) {
  auto root = pdf.getRoot();
  auto open = root.getKey("/OpenAction");
  QPDFObjectHandle destination;
  if (open.isArray())
    destination = open;
  else if (is_goto_action(open))
    destination = destinations.resolve(open.getKey("/D"));
  else
    return;
  if (!destination.isArray() || !on_a_page(destination.getArrayItem(0), pages)) root.removeKey("/OpenAction");
}

// The form-wide entries that the copied fields rely on and QPDF's field
// copying leaves behind: the default appearance (without it poppler does
// not look up the default resources, and appearances that take their font
// from there draw nothing) and the request to draw appearances anew. The
// first input's win; fields of later inputs with another default get their
// own when they are copied.
void carry_form_defaults(QPDF& input, QPDF& output) {
  auto from = input.getRoot().getKey("/AcroForm");
  if (!from.isDictionary()) return;
  auto to = output.getRoot().getKey("/AcroForm");
  if (!to.isDictionary()) {
    to = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
    to.replaceKey("/Fields", QPDFObjectHandle::newArray());
    output.getRoot().replaceKey("/AcroForm", to);
  }
  auto da = from.getKey("/DA");
  if (da.isString() && !to.hasKey("/DA")) to.replaceKey("/DA", QPDFObjectHandle::newString(da.getStringValue()));
  auto need = from.getKey("/NeedAppearances");
  if (need.isBool() && need.getBoolValue()) to.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
}

[[noreturn]] void refuse_depth(const char* tree) {
  throw Refusal(format_message("{} lồng quá sâu (hơn {} cấp)", {tree, std::to_string(kMaxNestingDepth)}));
}

const char kFieldTree[] = "cây trường biểu mẫu (/AcroForm)";

// The form's fields from /Fields down through /Kids, each node once.
void check_field_depth_down(QPDF& pdf) {
  auto acroform = pdf.getRoot().getKey("/AcroForm");
  auto fields = acroform.isDictionary() ? acroform.getKey("/Fields") : QPDFObjectHandle::newNull();
  if (!fields.isArray()) return;
  struct Level {
    std::vector<QPDFObjectHandle> fields;
    size_t next = 0;
  };
  std::vector<Level> path{{fields.getArrayAsVector()}};  // path.size(): the level of its last fields
  std::set<QPDFObjGen> seen;
  while (!path.empty()) {
    if (path.back().next == path.back().fields.size()) {
      path.pop_back();
      continue;
    }
    auto field = path.back().fields[path.back().next++];
    if (!field.isDictionary() || (field.isIndirect() && !seen.insert(field.getObjGen()).second)) continue;
    auto kids = field.getKey("/Kids");
    if (!kids.isArray() || kids.getArrayNItems() == 0) continue;
    if (path.size() >= static_cast<size_t>(kMaxNestingDepth)) refuse_depth(kFieldTree);
    path.push_back({kids.getArrayAsVector()});
  }
}

// Every annotation of the pages up through /Parent: copying a widget copies
// the field tree above it, which /Fields need not list.
void check_field_depth_up(const std::vector<QPDFObjectHandle>& pages) {
  std::map<QPDFObjGen, size_t> levels;  // of a node walked before: it and all above it
  for (auto page : pages) {
    auto annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      std::vector<QPDFObjectHandle> chain;
      std::set<QPDFObjGen> on_chain;
      size_t above = 0;
      for (auto node = annot; node.isDictionary(); node = node.getKey("/Parent")) {
        if (node.isIndirect()) {
          if (auto known = levels.find(node.getObjGen()); known != levels.end()) {
            above = known->second;
            break;
          }
          if (!on_chain.insert(node.getObjGen()).second) break;  // a loop ends the chain, as for QPDF
        }
        chain.push_back(node);
        if (chain.size() > static_cast<size_t>(kMaxNestingDepth)) refuse_depth(kFieldTree);
      }
      if (chain.size() + above > static_cast<size_t>(kMaxNestingDepth)) refuse_depth(kFieldTree);
      for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].isIndirect()) levels.emplace(chain[i].getObjGen(), chain.size() - i + above);
    }
  }
}

}  // namespace

void check_field_depth(QPDF& pdf) {
  check_field_depth_down(pdf);
  check_field_depth_up(pdf.getAllPages());
}

void check_outline_depth(QPDF& pdf) {
  auto outlines = pdf.getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return;
  // The bookmark to look at next on each level, down to the current one.
  std::vector<QPDFObjectHandle> path{outlines.getKey("/First")};
  std::set<QPDFObjGen> seen;
  while (!path.empty()) {
    auto item = path.back();
    if (!item.isDictionary() || (item.isIndirect() && !seen.insert(item.getObjGen()).second)) {
      path.pop_back();
      continue;
    }
    path.back() = item.getKey("/Next");
    auto first = item.getKey("/First");
    if (!first.isDictionary()) continue;
    if (path.size() >= static_cast<size_t>(kMaxNestingDepth)) refuse_depth("cây bookmark (/Outlines)");
    path.push_back(first);
  }
}

QPDFObjectHandle Destinations::resolve(QPDFObjectHandle destination) {
  QPDFObjectHandle found = QPDFObjectHandle::newNull();
  if (destination.isName()) {
    auto dests = pdf_.getRoot().getKey("/Dests");
    if (dests.isDictionary()) found = dests.getKey(destination.getName());
  } else if (destination.isString()) {
    found = named(destination.getUTF8Value());
  } else {
    found = destination;
  }
  if (found.isDictionary()) found = found.getKey("/D");
  if (found.isArray() && found.getArrayNItems() > 0) return found;
  return QPDFObjectHandle::newNull();
}

QPDFObjectHandle Destinations::named(const std::string& name) {
  auto tree = pdf_.getRoot().getKey("/Names").getKey("/Dests");
  if (!tree.isDictionary()) return QPDFObjectHandle::newNull();
  // A long document's tree holds thousands of names where a few pages' links
  // need a handful: each is looked up where the tree's order puts it. A tree
  // out of order hides names from that search, so a name not found there
  // sends it to be read whole, once.
  if (!named_) {
    try {
      QPDFObjectHandle value;
      if (QPDFNameTreeObjectHelper(tree, pdf_, false).findObject(name, value)) return value;
    } catch (const std::exception&) {
      // read whole below
    }
    named_.emplace();
    for (const auto& [key, value] : QPDFNameTreeObjectHelper(tree, pdf_, false)) named_->emplace(key, value);
  }
  auto entry = named_->find(name);
  return entry == named_->end() ? QPDFObjectHandle::newNull() : entry->second;
}

namespace {

// The fields are checked before QPDF's form helper walks them: it reads the
// widgets of every page. Without a form nothing reads the annotations of
// pages that are not copied (on a long manual, thousands of links), so those
// of the copied pages are checked as they are copied.
std::vector<QPDFObjectHandle> pages_with_fields_checked(QPDF& pdf) {
  if (QPDFAcroFormDocumentHelper(pdf).hasAcroForm()) check_field_depth(pdf);
  return pdf.getAllPages();
}

}  // namespace

CopySource::CopySource(QPDF& pdf)
    : pdf_(pdf), pages_(pages_with_fields_checked(pdf)), forms_(pdf), destinations_(pdf) {
  for (size_t i = 0; i < pages_.size(); ++i) indices_.emplace(pages_[i].getObjGen(), i);
}

void CopySource::check_copy_depth(const std::vector<size_t>& order) {
  std::vector<QPDFObjectHandle> unchecked;
  for (size_t index : order)
    if (checked_.insert(index).second) unchecked.push_back(pages_.at(index));
  check_field_depth_up(unchecked);
  if (auto shallow = zarvo::check_copy_depth(unchecked); !shallow) throw Refusal(shallow.error());
}

std::optional<size_t> CopySource::page_index(QPDFObjectHandle page) {
  if (!page.isIndirect()) return std::nullopt;
  auto found = indices_.find(page.getObjGen());
  if (found == indices_.end()) return std::nullopt;
  return found->second;
}

void keep_clean(QPDF& pdf) {
  const auto pages = page_ids(pdf);
  Destinations destinations(pdf);
  drop_dead_links(pdf, destinations, pages);
  drop_fields_of_removed_pages(pdf);
  drop_dead_bookmarks(pdf, destinations, pages);
  drop_dead_open_action(pdf, destinations, pages);
}

void rearrange_pages(QPDF& pdf, const std::vector<size_t>& order) {
  check_field_depth(pdf);
  check_outline_depth(pdf);
  const std::vector<QPDFObjectHandle> before = pdf.getAllPages();
  QPDFAcroFormDocumentHelper forms(pdf);
  pdf.pushInheritedAttributesToPage();
  for (const auto& page : before) pdf.removePage(page);
  std::set<QPDFObjGen> placed;
  for (size_t index : order) {
    const auto& page = before.at(index);
    if (placed.insert(page.getObjGen()).second) {
      pdf.addPage(page, false);
      continue;
    }
    // A page shown twice gets annotations and fields of its own: one widget
    // on two pages is a damaged form.
    auto copy = QPDFPageObjectHelper(page).shallowCopyPage().getObjectHandle();
    pdf.addPage(copy, false);
    forms.fixCopiedAnnotations(copy, page, forms);
  }
  // A removed page is replaced by null, so that nothing that still refers to
  // it writes it (and all it draws) into the output.
  for (const auto& page : before)
    if (!placed.count(page.getObjGen())) pdf.replaceObject(page.getObjGen(), QPDFObjectHandle::newNull());
  keep_clean(pdf);
}

PageAssembly::PageAssembly() : output_(new_empty_pdf()) {
  output_forms_ = std::make_unique<QPDFAcroFormDocumentHelper>(*output_);
}

void PageAssembly::append(CopySource& source, const std::vector<size_t>& order) {
  source.check_copy_depth(order);
  const bool has_form = source.forms().hasAcroForm();
  if (has_form) carry_form_defaults(source.pdf(), *output_);

  // Each placement whose links lead to this run's copies: the input page
  // and its copy in the output.
  std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> placed;
  // The first copy of each page in this run (links lead there) and in any
  // run from the same source.
  std::map<size_t, QPDFObjectHandle> first_copy;
  auto& first_ever = first_copies_[&source];
  for (size_t index : order) {
    const auto& page = source.pages()[index];
    // QPDF copies the page with everything it refers to, except other
    // pages: a reference to one not copied yet becomes null (links are
    // mended below). Copying a page again gives a second page object that
    // shares the first copy's annotations.
    output_->addPage(page, false);
    auto copy = output_->getAllPages().back();
    first_copy.emplace(index, copy);
    auto [earlier, fresh] = first_ever.emplace(index, copy);
    if (has_form) {
      // Every copy of a widget needs a field of its own.
      if (fresh)
        output_forms_->fixCopiedAnnotations(copy, page, source.forms());
      else
        output_forms_->fixCopiedAnnotations(copy, earlier->second, *output_forms_);
    } else if (!fresh) {
      // Without a form, another copy of a page keeps sharing the first
      // copy's annotations (as qpdf's copies do), so its links lead where
      // the first copy's do: making them anew would cost more than the
      // rest of a long document's copy.
      continue;
    }
    placed.emplace_back(page, copy);
  }

  // Links to pages of this input lead to the first copy of their page; the
  // copy of each link is found at the same place among its page's
  // annotations, in the order they were copied.
  for (auto& [page, copy] : placed) {
    auto from = page.getKey("/Annots"), to = copy.getKey("/Annots");
    if (!from.isArray() || !to.isArray() || from.getArrayNItems() != to.getArrayNItems()) continue;
    for (int i = 0; i < from.getArrayNItems(); ++i) {
      auto link = from.getArrayItem(i), link_copy = to.getArrayItem(i);
      if (!link.isDictionary() || !link.getKey("/Subtype").isNameAndEquals("/Link") || !link_copy.isDictionary())
        continue;
      auto destination = own_destination(link);
      if (destination.isNull()) continue;
      destination = source.destinations().resolve(destination);
      auto index = destination.isArray() ? source.page_index(destination.getArrayItem(0)) : std::nullopt;
      auto copied = index ? first_copy.find(*index) : first_copy.end();
      if (copied == first_copy.end()) continue;  // dropped below, with every link that leads nowhere
      auto retargeted = QPDFObjectHandle::newArray();
      retargeted.appendItem(copied->second);
      for (int k = 1; k < destination.getArrayNItems(); ++k) {
        // The view (/XYZ left top zoom, /Fit, ...) is plain numbers and names.
        auto view = destination.getArrayItem(k);
        retargeted.appendItem(view.isIndirect() ? output_->copyForeignObject(view) : view);
      }
      link_copy.replaceKey("/Dest", retargeted);
      if (is_goto_action(link_copy.getKey("/A"))) link_copy.removeKey("/A");
    }
  }
  Destinations output_destinations(*output_);
  drop_dead_links(*output_, output_destinations, page_ids(*output_));
}

}  // namespace zarvo::pages
