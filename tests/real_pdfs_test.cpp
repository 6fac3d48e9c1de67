// Every tool that writes a PDF, on files made by other programs (pdfTeX,
// Ghostscript, Chromium, qpdf with object streams), each output read the way
// strict readers read it: qpdf's check without a warning, poppler's text and
// page images without an error. Lenient readers (MuPDF, the preview) mend a
// broken page tree silently, so only these prove an output sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/process.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;

const std::string kPdfTexManual = "/usr/share/doc/texlive-doc/latex/base/usrguide.pdf";

ProcessResult run(const std::string& program, const std::vector<std::string>& args) {
  ProcessSpec request;
  request.program = program;
  request.args = args;
  auto result = run_process(request);
  if (!result) throw std::runtime_error(program + ": " + result.error());
  return *result;
}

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
  auto gs = run("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + path, ps});
  ASSERT_EQ(gs.exit_code, 0) << gs.err;
}

void rewrite_with_object_streams(const Scratch& scratch, const std::string& path) {
  std::string plain = scratch.path("plain.pdf");
  make_numbered_pdf(plain, 3);
  auto qpdf = run("qpdf", {"--object-streams=generate", plain, path});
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
    auto qpdf = run("qpdf", {"--encrypt", "u", "o", "256", "--", input, locked});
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
  auto check = run("qpdf", qpdf_args);
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;

  std::vector<std::string> text_args = poppler_password;
  text_args.insert(text_args.end(), {pdf, "-"});
  auto text = run("pdftotext", text_args);
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.err, "") << "pdftotext";
  EXPECT_NE(text.out.find(word), std::string::npos) << "the text lost \"" << word << "\"";

  std::vector<std::string> image_args = poppler_password;
  image_args.insert(image_args.end(), {"-r", "8", "-png", pdf, scratch.path("page")});
  auto images = run("pdftoppm", image_args);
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
// letters are tall, a form filled in by a viewer and a tagged file with a
// link. `kept` is a word every output keeps.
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
    auto made = run("/usr/bin/python3", {std::string(ZARVO_TEST_DATA_DIR) + "/redaction/make_file.py", kind, path});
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

  auto read = run("/usr/bin/python3", {std::string(ZARVO_TEST_DATA_DIR) + "/redaction/read_both.py", input, output, c.term});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  auto line = read.out.find("JSON:");
  ASSERT_NE(line, std::string::npos) << read.out;
  auto found = Json::parse(read.out.substr(line + 5, read.out.find('\n', line) - line - 5));
  EXPECT_GT(found["before"].get<int>(), 0) << "the file shows the term";
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], found["before"]) << "every occurrence counted";
  EXPECT_EQ(found["after"], 0) << "found by the page search";
  EXPECT_EQ(found["after_text"], 0) << "in PyMuPDF's page text";
  EXPECT_EQ(found["poppler"], 0) << "in poppler's page text";
  EXPECT_EQ(found["lost"], Json::array()) << "words without the term that changed";
  EXPECT_EQ(found["shown"], Json::array()) << "texts besides the pages";
  expect_strict_readers_agree(scratch, output, "", pdf_page_count(input), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Files, RealRedaction, testing::Range<size_t>(0, redaction_cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) { return redaction_cases()[info.param].name; });

}  // namespace
}  // namespace zarvo::test
