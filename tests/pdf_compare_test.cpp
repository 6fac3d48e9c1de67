/*
 * Runs the compare_pdf command on small PDFs written line by line and checks the JSON report or
 * the error text it answers with. make_lines_pdf turns lists of lines into pages, and compare
 * invokes the command and parses a successful reply. The tests then vary a line, the page count or
 * the number of lines on a page. The last two tests call invoke directly and also swap the
 * interpreter in Settings, because the comparison is done by a Python program whose printed report
 * the command reads back.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "support/test_support.h"

namespace zarvo::test {
namespace {

using Lines = std::vector<std::string>;

// A PDF whose pages show the given lines, one under the other.
void make_lines_pdf(const std::string& path, const std::vector<Lines>& pages) {
  QPDF pdf;
  pdf.emptyPDF();
  auto resources = QPDFObjectHandle::parse(
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>");
  QPDFPageDocumentHelper helper(pdf);
  for (const auto& lines : pages) {
    // Lines start at height 780 and step down by 6, so the 120 lines of the longest test page end
    // at 780 - 119 * 6 = 66, still on the page. The text goes in unescaped: a backslash or an
    // unbalanced parenthesis in a line would change what the page shows.
    std::string content = "BT /F1 5 Tf 6 TL 20 780 Td\n";
    for (const auto& line : lines) content += "(" + line + ") Tj T*\n";
    content += "ET\n";
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    helper.addPage(QPDFPageObjectHelper(page), false);
  }
  QPDFWriter writer(pdf, path.c_str());
  writer.write();
}

// Counts from 1, so a shorter list is the start of a longer one with the same word; the fifty-line
// test builds its expected lines that way.
Lines numbered_lines(const std::string& word, int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back(word + " " + std::to_string(i));
  return lines;
}

// A failed reply is recorded without stopping the test and gives an empty Json, since its body is
// a message and not JSON to parse.
Json compare(const std::string& a, const std::string& b) {
  Reply reply = invoke("compare_pdf", {{"fileA", a}, {"fileB", b}});
  EXPECT_TRUE(reply.ok) << reply.body;
  return reply.ok ? Json::parse(reply.body) : Json();
}

const std::vector<Lines> kBase = {{"First page", "alpha"}, {"Second page", "beta", "gamma"}, {"Third page"}};

TEST(ComparePdf, IdenticalTextGivesNoDifferences) {
  Scratch scratch;
  make_lines_pdf(scratch.path("a.pdf"), kBase);
  make_lines_pdf(scratch.path("b.pdf"), kBase);
  EXPECT_EQ(compare(scratch.path("a.pdf"), scratch.path("b.pdf")),
            Json::parse(R"({"total_pages_a":3,"total_pages_b":3,"diffs":[],"total_changes":0,
                            "message":"Hai file PDF giống nhau hoàn toàn!"})"));
}

TEST(ComparePdf, AChangedLineShowsAsRemovedAndAdded) {
  Scratch scratch;
  auto changed = kBase;
  // Second line of the second page. The report counts pages from 1, and one replaced line makes
  // two changes: one removed, one added.
  changed[1][1] = "BETA changed";
  make_lines_pdf(scratch.path("a.pdf"), kBase);
  make_lines_pdf(scratch.path("b.pdf"), changed);
  EXPECT_EQ(compare(scratch.path("a.pdf"), scratch.path("b.pdf")),
            Json::parse(R"({"total_pages_a":3,"total_pages_b":3,
                            "diffs":[{"page":2,"added":["BETA changed"],"removed":["beta"]}],
                            "total_changes":2,"message":"Tìm thấy 2 thay đổi trên 1 trang!"})"));
}

TEST(ComparePdf, ExtraPagesCompareWithEmptyPages) {
  Scratch scratch;
  make_lines_pdf(scratch.path("short.pdf"), {kBase[0]});
  // The third page of the longer file has no text and so adds nothing.
  make_lines_pdf(scratch.path("long.pdf"), {kBase[0], {"new", "page"}, {}});
  EXPECT_EQ(compare(scratch.path("short.pdf"), scratch.path("long.pdf")),
            Json::parse(R"({"total_pages_a":1,"total_pages_b":3,
                            "diffs":[{"page":2,"added":["new","page"],"removed":[]}],
                            "total_changes":2,"message":"Tìm thấy 2 thay đổi trên 1 trang!"})"));
  // Swapping the files moves the same lines from added to removed.
  Json reverse = compare(scratch.path("long.pdf"), scratch.path("short.pdf"));
  EXPECT_EQ(reverse["diffs"], Json::parse(R"([{"page":2,"added":[],"removed":["new","page"]}])"));
}

TEST(ComparePdf, ShowsFiftyLinesPerPageButCountsAll) {
  Scratch scratch;
  make_lines_pdf(scratch.path("a.pdf"), {{"head"}, numbered_lines("old", 70)});
  make_lines_pdf(scratch.path("b.pdf"), {numbered_lines("new", 120), numbered_lines("other", 70)});
  Json result = compare(scratch.path("a.pdf"), scratch.path("b.pdf"));
  ASSERT_EQ(result["diffs"].size(), 2u);
  const Json& first = result["diffs"][0];
  Lines first_fifty = numbered_lines("new", 50);
  EXPECT_EQ(first["added"], Json(first_fifty));
  EXPECT_EQ(first["removed"], Json(Lines{"head"}));
  EXPECT_EQ(result["diffs"][1]["added"].size(), 50u);
  EXPECT_EQ(result["diffs"][1]["removed"].size(), 50u);
  // The total is counted before the lists are cut to fifty: 120 added and 1 removed on page 1, 70
  // and 70 on page 2, so 261 in the message.
  EXPECT_EQ(result["total_changes"], 121 + 140);
  EXPECT_EQ(result["message"], "Tìm thấy 261 thay đổi trên 2 trang!");
}

TEST(ComparePdf, ReportsMissingAndUnreadableInputs) {
  Scratch scratch;
  make_lines_pdf(scratch.path("a.pdf"), kBase);
  std::string a = scratch.path("a.pdf"), missing = scratch.path("missing.pdf");
  // With both files missing the answer names A, so A is checked first.
  EXPECT_EQ(invoke("compare_pdf", {{"fileA", missing}, {"fileB", missing}}).body, "File A không tồn tại: " + missing);
  EXPECT_EQ(invoke("compare_pdf", {{"fileA", a}, {"fileB", missing}}).body, "File B không tồn tại: " + missing);

  std::string not_pdf = scratch.path("notes.pdf");
  write_file(not_pdf, "just some text\n");
  Reply broken = invoke("compare_pdf", {{"fileA", a}, {"fileB", not_pdf}});
  std::string prefix = "Lỗi compare: ";
  // What went wrong, not a traceback of the script.
  EXPECT_EQ(broken.body, prefix + "FileDataError: cannot open broken document");

  // An interpreter that cannot be started gives its own message, without the prefix of a failed
  // comparison.
  Settings no_python;
  no_python.python = scratch.path("no-such-python");
  EXPECT_EQ(invoke("compare_pdf", {{"fileA", a}, {"fileB", a}}, no_python).body,
            "Không thể chạy Python: No such file or directory (os error 2)");
}

// The report line is read as given: the first "JSON:" line alone, the exit
// status ignored, fields of unexpected kinds read as 0 or dropped.
TEST(ComparePdf, ReadsTheReportLineLeniently) {
  Scratch scratch;
  make_lines_pdf(scratch.path("a.pdf"), kBase);
  std::string a = scratch.path("a.pdf");
  struct Case {
    std::string output;  // what the stand-in interpreter prints
    std::string reply;   // the whole reply: JSON value or message
    bool ok;
  };
  // In the first case a doubled "JSON:" prefix is dropped whole, -1 and 2.5 read as 0, and
  // 4294967297 is 2^32 + 1 and wraps to 1. The number 1 falls out of "added", and the bare 5
  // becomes an entry with page 0 and empty lists, so the message still says 2 pages. An array in
  // place of an object reads as an empty report. An empty first report line fails even though a
  // good one follows, and so does text after the JSON value.
  const Case cases[] = {
      {R"(noise\nJSON:JSON: {"total_pages_a":-1,"total_pages_b":2.5,"total_changes":4294967297,)"
       R"("diffs":[{"added":[1,"x"],"removed":"no"},5]}\nJSON:{"total_changes":9})",
       R"({"total_pages_a":0,"total_pages_b":0,"diffs":[{"page":0,"added":["x"],"removed":[]},)"
       R"({"page":0,"added":[],"removed":[]}],"total_changes":1,"message":"Tìm thấy 1 thay đổi trên 2 trang!"})",
       true},
      {R"(JSON:[1,2])",
       R"({"total_pages_a":0,"total_pages_b":0,"diffs":[],"total_changes":0,"message":"Hai file PDF giống nhau hoàn toàn!"})",
       true},
      {R"(JSON:\nJSON:{})", "", false},
      {R"(JSON:{"a":1} trailing)", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    Settings fake;
    // The output serves as printf's format: its \n, two characters in the raw string, becomes a
    // line break there. A percent sign or a single quote in a case would not come through as
    // written.
    fake.python = fake_program(scratch, "python", "printf '" + c.output + "\\n'; exit 3");
    Reply reply = invoke("compare_pdf", {{"fileA", a}, {"fileB", a}}, fake);
    EXPECT_EQ(reply.ok, c.ok) << reply.body;
    // A failing case leaves its reply field empty and is checked by the message prefix alone.
    if (c.ok)
      EXPECT_EQ(Json::parse(reply.body), Json::parse(c.reply));
    else
      EXPECT_EQ(reply.body.rfind("Parse error: ", 0), 0u) << reply.body;
  }
}

}  // namespace
}  // namespace zarvo::test
