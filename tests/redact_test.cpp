// redact_pdf: every occurrence of a text covered and removed for good.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/stamp_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

Json redact_args(const std::string& input, const std::string& output, const std::string& search) {
  return {{"filePath", input}, {"outputPath", output}, {"searchText", search}};
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

int black_pixels(const GrayImage& image) {
  return static_cast<int>(std::count(image.pixels.begin(), image.pixels.end(), 0));
}

// Three hits on page 1, two on the turned page 2, none on page 3.
std::string hits_across_pages(const Scratch& scratch) {
  auto path = scratch.path("in.pdf");
  make_raw_pdf(path, {
      {text_lines_content({"alpha secret one", "SECRET two", "keep this line", "last Secret"})},
      {text_lines_content({"secret here", "and secret there"}), {0, 0, 612, 792}, "Helvetica", 90},
      {text_lines_content({"nothing to hide"})},
  });
  return path;
}

TEST(RedactPdf, RemovesEveryOccurrenceAndKeepsTheRest) {
  Scratch scratch;
  auto input = hits_across_pages(scratch);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "secret"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                           {"total_redacted", 5},
                                           {"total_pages", 3},
                                           {"message", "Đã bôi đen 5 vị trí trên 3 trang!"}}));

  auto texts = pdf_page_texts(out);
  ASSERT_EQ(texts.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    EXPECT_EQ(lower(texts[static_cast<size_t>(page - 1)]).find("secret"), std::string::npos);
    EXPECT_EQ(lower(page_content(out, page)).find("secret"), std::string::npos) << "gone from the content itself";
  }
  EXPECT_NE(texts[0].find("alpha"), std::string::npos);
  EXPECT_NE(texts[0].find("keep this line"), std::string::npos);
  EXPECT_NE(texts[1].find("there"), std::string::npos);
  EXPECT_NE(texts[2].find("nothing to hide"), std::string::npos);
  EXPECT_EQ(pdf_rotation(out, 2), 90);

  // Black boxes where the words were: far more solid black than text alone.
  EXPECT_GT(black_pixels(render_page(out, 1)), 3 * black_pixels(render_page(input, 1)) + 1500);
  EXPECT_GT(black_pixels(render_page(out, 2)), 3 * black_pixels(render_page(input, 2)) + 1000);
}

// One page whose text lies in two content streams and in a form that the
// second one draws: redaction writes each of them anew, and the old streams
// must not stay behind in the file as objects that nothing uses.
std::string text_in_streams_and_form(const Scratch& scratch) {
  auto path = scratch.path("streams.pdf");
  make_raw_pdf(path, {{text_lines_content({"first secret"})}});
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  auto page = pdf.getAllPages().at(0);
  auto resources = page.getKey("/Resources");
  auto form = QPDFObjectHandle::newStream(&pdf, text_lines_content({"form secret"}, 50, 500));
  form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 612 792]"));
  form.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
  form.getDict().getKey("/Resources").replaceKey("/Font", resources.getKey("/Font"));
  resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
  resources.getKey("/XObject").replaceKey("/X1", form);
  auto second = QPDFObjectHandle::newStream(&pdf, text_lines_content({"second secret"}, 50, 600) + "/X1 Do\n");
  auto contents = QPDFObjectHandle::newArray();
  contents.appendItem(page.getKey("/Contents"));
  contents.appendItem(second);
  page.replaceKey("/Contents", contents);
  const auto written = path + ".new.pdf";
  QPDFWriter writer(pdf, written.c_str());
  writer.setCompressStreams(false);
  writer.write();
  std::rename(written.c_str(), path.c_str());
  return path;
}

TEST(RedactPdf, NothingRedactedStaysAnywhereInTheFile) {
  Scratch scratch;
  auto input = text_in_streams_and_form(scratch);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, "secret"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 3);
  // Every object of the file, decoded: the replaced streams are gone too.
  EXPECT_FALSE(pdf_contains_text(out, "secret"));
  const std::string text = pdf_page_texts(out).at(0);
  for (const char* kept : {"first", "second", "form"}) EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

// Several terms in one run: each redacted in turn on what the ones before it
// left, the counts summed, and nothing but the output written beside it.
TEST(RedactPdf, SeveralTermsInOneRun) {
  Scratch scratch;
  auto input = hits_across_pages(scratch);
  auto out = scratch.path("out.pdf");
  // "secret one" is gone once "secret" is: it counts nothing, as in a chain of one-term runs.
  Json args = {{"filePath", input},
               {"outputPath", out},
               {"searchTexts", {"secret", "alpha", "secret one", "nothing", "secret"}}};
  auto reply = invoke("redact_pdf", args);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                           {"total_redacted", 7},
                                           {"total_pages", 3},
                                           {"message", "Đã bôi đen 7 vị trí trên 3 trang!"}}));
  auto texts = pdf_page_texts(out);
  ASSERT_EQ(texts.size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    for (const std::string term : {"secret", "alpha", "nothing"}) {
      SCOPED_TRACE("page " + std::to_string(page) + ", " + term);
      EXPECT_EQ(lower(texts[static_cast<size_t>(page - 1)]).find(term), std::string::npos);
      EXPECT_EQ(lower(page_content(out, page)).find(term), std::string::npos);
    }
  }
  EXPECT_NE(texts[0].find("keep this line"), std::string::npos);
  EXPECT_NE(texts[2].find("to hide"), std::string::npos);

  std::vector<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.root()))
    beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

TEST(RedactPdf, TextFoundNowhereStillWritesTheOutput) {
  Scratch scratch;
  auto input = hits_across_pages(scratch);
  auto out = scratch.path("out.pdf");
  auto reply = invoke("redact_pdf", redact_args(input, out, " secret one"));  // surrounding spaces are searched
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["total_redacted"], 1);
  reply = invoke("redact_pdf", redact_args(input, out, "absent"));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["message"], "Đã bôi đen 0 vị trí trên 3 trang!");
  EXPECT_NE(pdf_page_texts(out)[0].find("alpha secret one"), std::string::npos);
}

TEST(RedactPdf, ReadsBothCountsOfTheStatusLine) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  struct Case {
    std::string printed;
    std::uint32_t redacted, pages;
  };
  for (const auto& c : std::vector<Case>{{"OK:5:2\n", 5, 2},
                                         {"noise\nOK:OK:7\n", 7, 0},
                                         {"OK:x:+4:9\n", 0, 4},
                                         {"OK:\n", 0, 0}}) {
    SCOPED_TRACE(c.printed);
    Settings settings;
    settings.python = recording_python(scratch, scratch.path("args"), c.printed);
    auto reply = invoke("redact_pdf", redact_args(scratch.path("in.pdf"), scratch.path("out.pdf"), " a b "), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    auto result = Json::parse(reply.body);
    EXPECT_EQ(result["total_redacted"], c.redacted);
    EXPECT_EQ(result["total_pages"], c.pages);
    EXPECT_EQ(file_lines(scratch.path("args")).back(), " a b ") << "searched as given";
  }
}

TEST(RedactPdf, Failures) {
  Scratch scratch;
  make_numbered_pdf(scratch.path("in.pdf"), 1);
  make_numbered_pdf(scratch.path("locked.pdf"), 1, {.user_password = "pw", .owner_password = std::nullopt});
  write_file(scratch.path("junk.pdf"), "not a pdf");
  auto out = scratch.path("out.pdf");
  write_file(out, "earlier output");

  auto reply = invoke("redact_pdf", redact_args(scratch.path("nope.pdf"), out, "x"));
  EXPECT_EQ(reply.body, "File không tồn tại: " + scratch.path("nope.pdf"));
  for (const std::string blank : {"", " \t", "\u3000"}) {
    reply = invoke("redact_pdf", redact_args(scratch.path("in.pdf"), out, blank));
    EXPECT_EQ(reply.body, "Chưa nhập từ khóa cần bôi đen.");
  }
  Settings missing_python;
  missing_python.python = scratch.path("no-such-python");
  reply = invoke("redact_pdf", redact_args(scratch.path("in.pdf"), out, "x"), missing_python);
  EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)");

  reply = invoke("redact_pdf", redact_args(scratch.path("junk.pdf"), out, "x"));
  EXPECT_EQ(reply.body.rfind("Lỗi redact: ", 0), 0u) << reply.body;
  EXPECT_EQ(reply.body.find("swig"), std::string::npos) << "the script's own report comes first: " << reply.body;
  for (const Json& terms : {Json::array(), Json{"x", " "}}) {
    reply = invoke("redact_pdf", {{"filePath", scratch.path("in.pdf")}, {"outputPath", out}, {"searchTexts", terms}});
    EXPECT_EQ(reply.body, "Chưa nhập từ khóa cần bôi đen.") << terms;
  }
  reply = invoke("redact_pdf", {{"filePath", scratch.path("in.pdf")}, {"outputPath", out}, {"searchTexts", "x"}});
  EXPECT_EQ(reply.body.rfind("invalid args `searchTexts` for command `redact_pdf`: invalid type", 0), 0u) << reply.body;
  reply = invoke("redact_pdf", redact_args(scratch.path("locked.pdf"), out, "Page"));
  EXPECT_EQ(reply.body, "Lỗi redact: ValueError: the document is encrypted");
  EXPECT_EQ(read_whole_file(out), "earlier output") << "failed runs leave the output alone";
}

}  // namespace
}  // namespace zarvo::test
