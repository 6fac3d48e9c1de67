// Every tool that writes a PDF, on files made by other programs (pdfTeX,
// Ghostscript, Chromium, qpdf with object streams), each output read the way
// strict readers read it: qpdf's check without a warning, poppler's text and
// page images without an error. Lenient readers (MuPDF, the preview) mend a
// broken page tree silently, so only these prove an output sound.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/process.h"
#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;

const std::string kPdfTexManual = "/usr/share/doc/texlive-doc/latex/base/usrguide.pdf";

// A real file and a word of its text that every output keeps.
struct Source {
  std::string name;
  std::string word;
  std::function<void(const Scratch&, const std::string& path)> make;
};

void print_with_ghostscript(const Scratch& scratch, const std::string& path) {
  std::string ps = scratch.path("pages.ps");
  write_file(ps,
             "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
             "72 700 moveto (Ghostscript printed page one) show showpage\n"
             "72 700 moveto (Ghostscript printed page two) show showpage\n"
             "72 700 moveto (Ghostscript printed page three) show showpage\n");
  auto gs = run_tool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + path, ps});
  ASSERT_EQ(gs.exit_code, 0) << gs.err;
}

void rewrite_with_object_streams(const Scratch& scratch, const std::string& path) {
  std::string plain = scratch.path("plain.pdf");
  make_numbered_pdf(plain, 3);
  auto qpdf = run_tool("qpdf", {"--object-streams=generate", plain, path});
  ASSERT_EQ(qpdf.exit_code, 0) << qpdf.err;
}

const std::vector<Source>& sources() {
  static const std::vector<Source> all = {
      {"pdftex", "authors",
       [](const Scratch&, const std::string& path) {
         ASSERT_TRUE(fs::exists(kPdfTexManual)) << "texlive-latex-base-doc is not installed (scripts/setup.sh)";
         fs::copy_file(kPdfTexManual, path);
       }},
      {"ghostscript", "Ghostscript", print_with_ghostscript},
      // Printed once from chromium.html beside it (headless --print-to-pdf):
      // starting the browser takes longer than all the tools together.
      {"chromium", "Chromium",
       [](const Scratch&, const std::string& path) {
         fs::copy_file(std::string(ZARVO_TEST_DATA_DIR) + "/real_pdfs/chromium.pdf", path);
       }},
      {"object_streams", "Page", rewrite_with_object_streams},
  };
  return all;
}

// What a run needs beyond the input: the paths, the input's page count, and
// a password-protected copy of the input for unlocking.
struct ToolInput {
  const Scratch& scratch;
  std::string input;
  std::string output;
  int pages;

  std::string locked_input() const {
    std::string locked = scratch.path("locked.pdf");
    auto qpdf = run_tool("qpdf", {"--encrypt", "u", "o", "256", "--", input, locked});
    EXPECT_EQ(qpdf.exit_code, 0) << qpdf.err;
    return locked;
  }
};

struct Tool {
  std::string command;
  std::function<Json(const ToolInput&)> args;
  std::function<int(int pages)> pages_after;
  std::string output_password = "";
  std::string written_file = "";  // below the output, for tools that write into a folder
};

int same(int pages) { return pages; }

Json note_on_first_page() {
  return Json::array({{{"id", "1"}, {"type", "text"}, {"page", 0}, {"x", 100}, {"y", 100}, {"text", "Note"},
                       {"fontSize", 16}, {"color", "#ff0000"}, {"fontFamily", "Helvetica"}, {"bold", false},
                       {"italic", false}, {"underline", false}, {"renderWidth", 800}, {"renderHeight", 1000}}});
}

const std::vector<Tool>& tools() {
  static const std::vector<Tool> all = {
      {"merge_pdfs", [](const ToolInput& r) { return Json{{"filePaths", {r.input, r.input}}, {"outputPath", r.output}}; },
       [](int pages) { return 2 * pages; }},
      {"split_pdf", [](const ToolInput& r) { return Json{{"filePath", r.input}, {"outputDir", r.output}}; },
       [](int) { return 1; }, "", "input_page_1.pdf"},
      {"extract_pages",
       [](const ToolInput& r) { return Json{{"filePath", r.input}, {"pagesToExtract", {2, 1}}, {"outputPath", r.output}}; },
       [](int) { return 2; }},
      {"remove_pages",
       [](const ToolInput& r) { return Json{{"filePath", r.input}, {"pagesToRemove", {2}}, {"outputPath", r.output}}; },
       [](int pages) { return pages - 1; }},
      {"reorder_pages",
       [](const ToolInput& r) {
         std::vector<int> order;
         for (int page = r.pages; page >= 1; --page) order.push_back(page);
         return Json{{"filePath", r.input}, {"newOrder", order}, {"outputPath", r.output}};
       },
       same},
      {"rotate_pages",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input}, {"pages", Json::array()}, {"degrees", 90}, {"outputPath", r.output}};
       },
       same},
      {"compress_pdf", [](const ToolInput& r) { return Json{{"filePath", r.input}, {"outputPath", r.output}}; }, same},
      {"repair_pdf", [](const ToolInput& r) { return Json{{"filePath", r.input}, {"outputPath", r.output}}; }, same},
      {"crop_pdf",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input},
                     {"outputPath", r.output},
                     {"crop", {{"x", 0.02}, {"y", 0.02}, {"width", 0.96}, {"height", 0.96}}},
                     {"applyTo", "all"}};
       },
       same},
      {"apply_pdf_edits",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input},
                     {"outputPath", r.output},
                     {"annotationsJson", to_json_text(note_on_first_page())}};
       },
       same},
      {"add_page_numbers",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input}, {"position", "bottom-center"}, {"formatStr", "Trang {n}/{total}"},
                     {"fontSize", 10},      {"startNumber", 1},            {"outputPath", r.output}};
       },
       same},
      {"add_watermark",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input}, {"text", "BẢN NHÁP"}, {"fontSize", 48},
                     {"opacity", 0.3},      {"rotation", 45},     {"outputPath", r.output}};
       },
       same},
      {"sign_pdf",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input},
                     {"outputPath", r.output},
                     {"options",
                      {{"signer_name", "Nguyễn Văn A"}, {"font_style", 1}, {"color", "blue"}, {"font_size", 24},
                       {"page", 1}, {"x_percent", 0.5}, {"y_percent", 0.9}}}};
       },
       same},
      {"redact_pdf",
       [](const ToolInput& r) { return Json{{"filePath", r.input}, {"outputPath", r.output}, {"searchText", "the"}}; },
       same},
      {"protect_pdf",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input},      {"userPassword", "u"},     {"ownerPassword", "o"},
                     {"allowPrinting", true}, {"allowCopying", false}, {"outputPath", r.output}};
       },
       same, "u"},
      {"unlock_pdf",
       [](const ToolInput& r) { return Json{{"filePath", r.locked_input()}, {"password", "u"}, {"outputPath", r.output}}; },
       same},
      {"convert_to_pdfa",
       [](const ToolInput& r) {
         return Json{{"filePath", r.input}, {"outputPath", r.output}, {"level", {{"part", 2}, {"conformance", "B"}}}};
       },
       same},
  };
  return all;
}

// The output as strict readers read it: no warning from qpdf's check, no
// error from poppler's text or page images, the expected pages and the word.
void expect_strict_readers_agree(const Scratch& scratch, const std::string& pdf, const std::string& password,
                                 int pages, const std::string& word) {
  std::vector<std::string> qpdf_args{"--check"};
  std::vector<std::string> poppler_password;
  if (!password.empty()) {
    qpdf_args.push_back("--password=" + password);
    poppler_password = {"-upw", password};
  }
  qpdf_args.push_back(pdf);
  auto check = run_tool("qpdf", qpdf_args);
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;

  std::vector<std::string> text_args = poppler_password;
  text_args.insert(text_args.end(), {pdf, "-"});
  auto text = run_tool("pdftotext", text_args);
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.err, "") << "pdftotext";
  EXPECT_NE(text.out.find(word), std::string::npos) << "the text lost \"" << word << "\"";

  std::vector<std::string> image_args = poppler_password;
  image_args.insert(image_args.end(), {"-r", "8", "-png", pdf, scratch.path("page")});
  auto images = run_tool("pdftoppm", image_args);
  EXPECT_EQ(images.exit_code, 0);
  EXPECT_EQ(images.err, "") << "pdftoppm";

  EXPECT_EQ(pdf_page_count(pdf, password), pages);
}

class RealPdfs : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(RealPdfs, OutputReadsCleanlyInStrictReaders) {
  const Tool& tool = tools()[std::get<0>(GetParam())];
  const Source& source = sources()[std::get<1>(GetParam())];
  Scratch scratch;
  std::string input = scratch.path("input.pdf");
  source.make(scratch, input);
  if (HasFatalFailure()) return;
  // The input itself passes, or the test proves nothing about the tool.
  int pages = pdf_page_count(input);
  ASSERT_GE(pages, 2);
  expect_strict_readers_agree(scratch, input, "", pages, source.word);
  if (HasFailure()) return;

  ToolInput r{scratch, input, scratch.path(tool.written_file.empty() ? "output.pdf" : "output"), pages};
  auto reply = invoke(tool.command, tool.args(r));
  ASSERT_TRUE(reply.ok) << reply.body;
  std::string written = tool.written_file.empty() ? r.output : r.output + "/" + tool.written_file;
  expect_strict_readers_agree(scratch, written, tool.output_password, tool.pages_after(pages), source.word);
}

std::string case_name(const testing::TestParamInfo<RealPdfs::ParamType>& info) {
  return tools()[std::get<0>(info.param)].command + "_" + sources()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(EveryTool, RealPdfs,
                         testing::Combine(testing::Range<size_t>(0, tools().size()),
                                          testing::Range<size_t>(0, sources().size())),
                         case_name);

// Redaction on files from many writers, each with a term its pages show:
// besides the suite's sources, a pdfTeX manual whose fonts draw fi as one
// glyph that the page search keeps as a ligature by default, letters set as ligature glyphs, lines set closer than their
// letters are tall, words drawn into each other's boxes, a form filled in
// by a viewer and a tagged file with a link. `kept` is a word every output keeps.
struct RedactionCase {
  std::string name;
  std::string term;
  std::string kept;
  std::function<void(const Scratch&, const std::string& path)> make;
};

std::function<void(const Scratch&, const std::string&)> copy_of(const std::string& file) {
  return [file](const Scratch&, const std::string& path) {
    ASSERT_TRUE(fs::exists(file)) << file << " is missing (scripts/setup.sh)";
    fs::copy_file(file, path);
  };
}

std::function<void(const Scratch&, const std::string&)> made(const std::string& kind) {
  return [kind](const Scratch&, const std::string& path) {
    auto made = run_tool("/usr/bin/python3", {std::string(ZARVO_TEST_DATA_DIR) + "/redaction/make_file.py", kind, path});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  };
}

const std::vector<RedactionCase>& redaction_cases() {
  const std::string manuals = "/usr/share/doc/texlive-doc/latex/base/";
  static const std::vector<RedactionCase> all = {
      {"pdftex", "LaTeX", "reserved", copy_of(manuals + "usrguide.pdf")},
      {"pdftex_ligatures", "file", "database", copy_of("/usr/share/doc/texlive-doc/bibtex/base/btxdoc.pdf")},
      {"ghostscript", "printed", "Ghostscript", sources()[1].make},
      {"chromium", "Chromium", "link", sources()[2].make},
      {"object_streams", "Page", "1", sources()[3].make},
      {"ligature_glyphs", "fi", "baﬄe", made("ligatures")},
      {"tight_lines", "LaTeX", "reserved", made("tight")},
      {"overlapping_words", "LaTeX", "reserved", made("overlap")},
      {"viewer_filled_form", "LaTeX", "Form", made("form")},
      {"tagged_with_link", "LaTeX", "heading", made("tagged")},
  };
  return all;
}

class RealRedaction : public testing::TestWithParam<size_t> {};

// The term goes from every page however it is drawn and from every text a
// reader shows, the reply counts every occurrence found, and no word without
// the term loses a letter.
TEST_P(RealRedaction, RemovesTheTermAndNothingElse) {
  const RedactionCase& c = redaction_cases()[GetParam()];
  Scratch scratch;
  std::string input = scratch.path("input.pdf");
  c.make(scratch, input);
  if (HasFatalFailure()) return;
  std::string output = scratch.path("output.pdf");
  auto reply = invoke("redact_pdf", {{"filePath", input}, {"outputPath", output}, {"searchText", c.term}});
  ASSERT_TRUE(reply.ok) << reply.body;

  auto read = run_tool("/usr/bin/python3", {std::string(ZARVO_TEST_DATA_DIR) + "/redaction/read_both.py", input, output, c.term});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  auto line = read.out.find("JSON:");
  ASSERT_NE(line, std::string::npos) << read.out;
  auto found = Json::parse(read.out.substr(line + 5, read.out.find('\n', line) - line - 5));
  EXPECT_GT(found["before"].get<int>(), 0) << "the file shows the term";
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], found["before"]) << "every occurrence counted";
  EXPECT_EQ(found["after"], 0) << "in PyMuPDF's page text";
  EXPECT_EQ(found["search_after"], 0) << "found by PyMuPDF's page search";
  EXPECT_EQ(found["poppler"], 0) << "in poppler's page text";
  EXPECT_EQ(found["lost"], Json::array()) << "words without the term that changed";
  EXPECT_EQ(found["shown"], Json::array()) << "texts besides the pages";
  expect_strict_readers_agree(scratch, output, "", pdf_page_count(input), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Files, RealRedaction, testing::Range<size_t>(0, redaction_cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return redaction_cases()[info.param].name; });

// What a reader finds of a document's form, links and bookmarks.
struct Navigation {
  // Fields with a widget on a page: full name and value, in field order.
  std::vector<std::pair<std::string, std::string>> fields;
  // Links inside the document: the page holding the link and the page it
  // leads to (pages from 1; 0 when it leads nowhere).
  std::multiset<std::pair<int, int>> links;
  // Bookmarks depth-first: title, page (0 for none), whether it has children.
  std::vector<std::tuple<std::string, int, bool>> bookmarks;
};

Navigation read_navigation(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  std::map<QPDFObjGen, int> page_numbers;
  auto pages = pdf.getAllPages();
  for (size_t i = 0; i < pages.size(); ++i) page_numbers[pages[i].getObjGen()] = static_cast<int>(i + 1);
  auto number_of = [&](QPDFObjectHandle page) {
    auto found = page.isIndirect() ? page_numbers.find(page.getObjGen()) : page_numbers.end();
    return found == page_numbers.end() ? 0 : found->second;
  };
  QPDFOutlineDocumentHelper outlines(pdf);
  auto page_of_destination = [&](QPDFObjectHandle destination) {
    if (destination.isName() || destination.isString()) destination = outlines.resolveNamedDest(destination);
    if (destination.isDictionary()) destination = destination.getKey("/D");
    return destination.isArray() ? number_of(destination.getArrayItem(0)) : 0;
  };

  Navigation found;
  std::set<QPDFObjGen> widgets_on_pages;
  for (size_t i = 0; i < pages.size(); ++i) {
    auto annots = pages[i].getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      if (annot.isIndirect()) widgets_on_pages.insert(annot.getObjGen());
      if (!annot.getKey("/Subtype").isNameAndEquals("/Link")) continue;
      auto destination = annot.getKey("/Dest");
      auto action = annot.getKey("/A");
      if (destination.isNull() && action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
        destination = action.getKey("/D");
      if (!destination.isNull()) found.links.emplace(static_cast<int>(i + 1), page_of_destination(destination));
    }
  }
  QPDFAcroFormDocumentHelper form(pdf);
  for (auto& field : form.getFormFields()) {
    bool on_a_page = false;
    for (auto& widget : form.getAnnotationsForField(field))
      on_a_page = on_a_page || widgets_on_pages.count(widget.getObjectHandle().getObjGen());
    if (on_a_page) found.fields.emplace_back(field.getFullyQualifiedName(), field.getValueAsString());
  }
  std::function<void(std::vector<QPDFOutlineObjectHelper>)> walk = [&](std::vector<QPDFOutlineObjectHelper> items) {
    for (auto& item : items) {
      auto kids = item.getKids();
      found.bookmarks.emplace_back(item.getTitle(), number_of(item.getDestPage()), !kids.empty());
      walk(kids);
    }
  };
  walk(outlines.getTopLevelOutlines());
  return found;
}

// The links a page tool should keep: those between pages it keeps, each
// page at its new place (`new_place[p]`, 0 for a page left out).
std::multiset<std::pair<int, int>> links_between_kept(const std::multiset<std::pair<int, int>>& links,
                                                      const std::vector<int>& new_place) {
  std::multiset<std::pair<int, int>> kept;
  for (auto [from, to] : links)
    if (new_place.at(from) && to && new_place.at(to)) kept.emplace(new_place[from], new_place[to]);
  return kept;
}

// A form filled in a viewer (fonts of its appearances only in the form's
// default resources, /NeedAppearances set): every page tool keeps the fields
// of the pages it writes, their values shown, and the link between kept
// pages; a second form with the same field names merges with its fields
// renamed, its value shown in place of its stale appearance.
TEST(PageToolsKeep, FormFieldsAndLinksOfAViewerFilledForm) {
  Scratch scratch;
  const auto form = scratch.path("form.pdf"), other = scratch.path("other.pdf");
  make_filled_form(form, "Hello World", "Hanoi");
  make_filled_form(other, "Xin chao", "Hue", "DlrowOlleh");
  using Fields = std::vector<std::pair<std::string, std::string>>;
  using Links = std::multiset<std::pair<int, int>>;
  struct Case {
    std::string command;
    Json args;
    std::string written;  // the file to look at, below the scratch folder
    Fields fields;
    Links links;
    std::string text;
  } cases[] = {
      {"extract_pages", {{"filePath", form}, {"pagesToExtract", {2, 1}}, {"outputPath", scratch.path("e.pdf")}},
       "e.pdf", {{"name", "Hello World"}, {"city", "Hanoi"}}, {{1, 2}}, "Hello World"},
      {"extract_pages", {{"filePath", form}, {"pagesToExtract", {2}}, {"outputPath", scratch.path("e2.pdf")}},
       "e2.pdf", {{"city", "Hanoi"}}, {}, "Hanoi"},
      {"reorder_pages", {{"filePath", form}, {"newOrder", {2, 1}}, {"outputPath", scratch.path("r.pdf")}},
       "r.pdf", {{"name", "Hello World"}, {"city", "Hanoi"}}, {{2, 1}}, "Hello World"},
      // A page written twice gets fields of its own.
      {"extract_pages", {{"filePath", form}, {"pagesToExtract", {1, 2, 1}}, {"outputPath", scratch.path("e3.pdf")}},
       "e3.pdf", {{"name", "Hello World"}, {"name+1", "Hello World"}, {"city", "Hanoi"}}, {{1, 3}, {2, 3}},
       "Hello World"},
      {"reorder_pages", {{"filePath", form}, {"newOrder", {1, 1}}, {"outputPath", scratch.path("r2.pdf")}},
       "r2.pdf", {{"name", "Hello World"}, {"name+1", "Hello World"}}, {}, "Hello World"},
      {"remove_pages", {{"filePath", form}, {"pagesToRemove", {2}}, {"outputPath", scratch.path("d.pdf")}},
       "d.pdf", {{"name", "Hello World"}}, {}, "Hello World"},
      {"split_pdf", {{"filePath", form}, {"outputDir", scratch.path("pages")}}, "pages/form_page_2.pdf",
       {{"city", "Hanoi"}}, {}, "Hanoi"},
      {"merge_pdfs", {{"filePaths", {form, other}}, {"outputPath", scratch.path("m.pdf")}}, "m.pdf",
       {{"name", "Hello World"}, {"city", "Hanoi"}, {"name+1", "Xin chao"}, {"city+1", "Hue"}}, {{1, 2}, {3, 4}},
       "Xin chao"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto reply = invoke(c.command, c.args);
    ASSERT_TRUE(reply.ok) << reply.body;
    const auto written = scratch.path(c.written);
    auto found = read_navigation(written);
    EXPECT_EQ(found.fields, c.fields);
    EXPECT_EQ(found.links, c.links);
    expect_strict_readers_agree(scratch, written, "", pdf_page_count(written), c.text);
    EXPECT_EQ(run_tool("pdftotext", {written, "-"}).out.find("DlrowOlleh"), std::string::npos);
  }
}

// A pdfTeX manual (named destinations, hundreds of internal links,
// bookmarks): links between kept pages lead to the same pages in their new
// places, the others are gone; reorder and remove keep the bookmarks of the
// kept pages where they lead.
TEST(PageToolsKeep, LinksAndBookmarksOfAPdfTexManual) {
  const std::string manual = "/usr/share/doc/texlive-doc/fonts/amsfonts/amsfonts.pdf";
  ASSERT_TRUE(fs::exists(manual)) << "texlive-latex-base-doc is not installed (scripts/setup.sh)";
  Scratch scratch;
  const auto input = scratch.path("manual.pdf");
  fs::copy_file(manual, input);
  const auto before = read_navigation(input);
  const int n = pdf_page_count(input);
  ASSERT_GT(before.links.size(), 100u);
  ASSERT_GT(before.bookmarks.size(), 10u);

  std::vector<std::uint32_t> reversed;
  for (int p = n; p >= 1; --p) reversed.push_back(static_cast<std::uint32_t>(p));
  // new_place of each page (index 0 unused), and whether bookmarks stay.
  auto places = [&](const std::function<int(int)>& place) {
    std::vector<int> map(n + 1, 0);
    for (int p = 1; p <= n; ++p) map[p] = place(p);
    return map;
  };
  struct Case {
    std::string command;
    Json args;
    std::string written;
    std::vector<int> new_place;
    bool bookmarks;
  } cases[] = {
      {"reorder_pages", {{"filePath", input}, {"newOrder", reversed}, {"outputPath", scratch.path("r.pdf")}},
       "r.pdf", places([&](int p) { return n + 1 - p; }), true},
      {"remove_pages", {{"filePath", input}, {"pagesToRemove", {2, 4}}, {"outputPath", scratch.path("d.pdf")}},
       "d.pdf", places([](int p) { return p == 2 || p == 4 ? 0 : p - (p > 2) - (p > 4); }), true},
      {"extract_pages", {{"filePath", input}, {"pagesToExtract", {9, 4, 6}}, {"outputPath", scratch.path("e.pdf")}},
       "e.pdf", places([](int p) { return p == 4 ? 1 : p == 6 ? 2 : p == 9 ? 3 : 0; }), false},
      {"split_pdf", {{"filePath", input}, {"outputDir", scratch.path("parts")}, {"ranges", {{1, 3}, {4, n}}}},
       "parts/manual_pages_4-" + std::to_string(n) + ".pdf", places([](int p) { return p >= 4 ? p - 3 : 0; }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = invoke(c.command, c.args);
    ASSERT_TRUE(reply.ok) << reply.body;
    const auto written = scratch.path(c.written);
    auto after = read_navigation(written);
    const auto expected = links_between_kept(before.links, c.new_place);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(after.links, expected);
    if (c.bookmarks) {
      // Each bookmark of a kept page, in order, leading to its new place;
      // a bookmark of a removed page stays only to hold others, leading
      // nowhere.
      std::vector<std::pair<std::string, int>> kept, found;
      for (auto& [title, page, kids] : before.bookmarks)
        if (page && c.new_place[page]) kept.emplace_back(title, c.new_place[page]);
      for (auto& [title, page, kids] : after.bookmarks) {
        EXPECT_TRUE(page || kids) << title;
        if (page) found.emplace_back(title, page);
      }
      EXPECT_EQ(found, kept);
    } else {
      EXPECT_TRUE(after.bookmarks.empty());
    }
    expect_strict_readers_agree(scratch, written, "", pdf_page_count(written), "");
  }
}

// The stamps append their marks to a copy of the input as an update where
// they can, and write the file whole where MuPDF had to repair it (here: its
// cross-reference data is not where the file's end says): either way every
// link, bookmark and field of the input stays, and strict readers read the
// stamped pages.
TEST(StampsKeep, LinksBookmarksAndFieldsWhetherUpdatedOrWrittenWhole) {
  const std::string manual = "/usr/share/doc/texlive-doc/fonts/amsfonts/amsfonts.pdf";
  ASSERT_TRUE(fs::exists(manual)) << "texlive-latex-base-doc is not installed (scripts/setup.sh)";
  Scratch scratch;
  const auto pdftex = scratch.path("manual.pdf"), misplaced = scratch.path("misplaced.pdf");
  const auto form = scratch.path("form.pdf");
  fs::copy_file(manual, pdftex);
  std::string bytes = read_whole_file(manual);
  write_file(misplaced, bytes.substr(0, bytes.rfind("startxref")) + "startxref\n12345\n%%EOF\n");
  make_filled_form(form, "Hello World", "Hanoi");
  struct Case {
    std::string input, word;
  } inputs[] = {{pdftex, "AMS"}, {misplaced, "AMS"}, {form, "Hello World"}};
  const std::vector<std::string> stamps = {"add_page_numbers", "add_watermark", "sign_pdf"};
  for (const auto& c : inputs) {
    const auto before = read_navigation(c.input == misplaced ? pdftex : c.input);
    const int pages = pdf_page_count(c.input == misplaced ? pdftex : c.input);
    ASSERT_FALSE(before.links.empty() && before.fields.empty()) << c.input;
    for (const auto& command : stamps) {
      SCOPED_TRACE(command + " on " + c.input);
      const auto tool = std::find_if(tools().begin(), tools().end(), [&](const Tool& t) { return t.command == command; });
      ASSERT_NE(tool, tools().end());
      ToolInput r{scratch, c.input, scratch.path("stamped.pdf"), pages};
      auto reply = invoke(command, tool->args(r));
      ASSERT_TRUE(reply.ok) << reply.body;
      auto after = read_navigation(r.output);
      EXPECT_EQ(after.links, before.links);
      EXPECT_EQ(after.bookmarks, before.bookmarks);
      EXPECT_EQ(after.fields, before.fields);
      expect_strict_readers_agree(scratch, r.output, "", pages, c.word);
      fs::remove(r.output);
    }
  }
}

}  // namespace
}  // namespace zarvo::test
