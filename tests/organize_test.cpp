/*
 * Checks the commands that count, measure, reorder and rotate the pages of a PDF, by sending JSON
 * through invoke and comparing the reply and the written file. Ordinary inputs come from the
 * support fixtures; page trees with wrong counts, nested nodes or a broken cross-reference offset
 * are built here with QPDF. Several tests name an interpreter that does not exist, or one without
 * pikepdf, so the reply shows whether the script was needed. Page numbers in the arguments start
 * at 1, while the handles QPDF returns are indexed from 0.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <optional>

#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

Json count_args(const std::string& input) { return {{"filePath", input}}; }

Json reorder_args(const std::string& input, const std::vector<std::uint32_t>& order, const std::string& output) {
  return {{"filePath", input}, {"newOrder", order}, {"outputPath", output}};
}

// An empty pages list stands for the whole document, and a page listed more than once is turned
// once per entry.
Json rotate_args(const std::string& input, const std::vector<std::uint32_t>& pages, int degrees,
                 const std::string& output) {
  return {{"filePath", input}, {"pages", pages}, {"degrees", degrees}, {"outputPath", output}};
}

class CountBothPaths : public testing::TestWithParam<ToolPath> {
 protected:
  // Must stay above settings, whose initializer takes it, since members are built in declaration
  // order.
  Scratch scratch;
  Settings settings = settings_for(GetParam(), scratch);
};

TEST_P(CountBothPaths, CountsThePagesOfTheTree) {
  const auto four = scratch.path("four.pdf"), empty = scratch.path("empty.pdf"), treeless = scratch.path("none.pdf");
  make_numbered_pdf(four, 4);
  make_pdf(empty, {});
  make_pdf_without_page_tree(treeless);
  // The first entry spells out std::pair so that the list has a type; the braced entries after it
  // are converted to that type. A document without pages, or without a page tree, is a success
  // with count 0, not an error.
  for (auto [path, count] : {std::pair{four, 4}, {empty, 0}, {treeless, 0}}) {
    auto reply = invoke("get_page_count", count_args(path), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, std::to_string(count)) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, CountBothPaths, testing::Values(ToolPath::script, ToolPath::in_process),
                         tool_path_name);

// Three pages whose page tree declares `count` (no /Count when empty); with
// `damaged`, a cross-reference offset that only recovery gets past; with
// `packed`, the pages kept in object streams.
std::string declaring_count(const Scratch& scratch, const std::string& count, bool damaged, bool packed = false) {
  // QPDF loads objects from its input when they are needed, so the result must go to a different
  // file than the one being read. Both names are fixed, so a second call with the same scratch
  // replaces the earlier files.
  const auto plain = scratch.path("plain.pdf"), path = scratch.path("declared.pdf");
  make_numbered_pdf(plain, 3);
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(plain.c_str());
  auto root = pdf.getRoot().getKey("/Pages");
  // The text is parsed as a PDF object, which lets a case declare a value of the wrong type: (3)
  // becomes a string, not the number 3.
  if (count.empty())
    root.removeKey("/Count");
  else
    root.replaceKey("/Count", QPDFObjectHandle::parse(count));
  QPDFWriter writer(pdf, path.c_str());
  // Generating object streams packs the page dictionaries into compressed streams; disabling them
  // leaves each one as a plain object in the file.
  writer.setObjectStreamMode(packed ? qpdf_o_generate : qpdf_o_disable);
  writer.write();
  if (damaged) {
    std::string bytes = read_whole_file(path);
    // The 10 skips "startxref" and its newline, so offset lands on the first digit, and the number
    // up to the next newline becomes 12. That position is near the start of the file, not at the
    // cross-reference data. The number sits behind the objects, so its new length moves none of
    // them.
    const size_t offset = bytes.rfind("startxref\n") + 10;
    bytes.replace(offset, bytes.find('\n', offset) - offset, "12");
    write_file(path, bytes);
  }
  return path;
}

TEST(PageCount, CountsThePagesTheTreeHoldsWhateverItsCountSays) {
  Scratch scratch;
  const struct {
    std::string count;
    bool damaged, packed;
  } cases[] = {
      {"5", false, false},        // a count a tree of three kids could have
      {"5", false, true},         // the same, its pages in object streams
      {"1000000", false, false},  // more pages than the file has objects
      {"1", false, false},        // fewer pages than the root has kids
      {"0", false, false},        // none, with kids
      {"", false, false},         // none declared
      {"(3)", false, false},      // not a number
      {"2", true, false},         // a file that needed repairs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count + (c.damaged ? " damaged" : "") + (c.packed ? " packed" : ""));
    // The interpreter path is never created, so the script cannot supply the 3; it has to come
    // from walking the tree in-process.
    auto reply = invoke("get_page_count", count_args(declaring_count(scratch, c.count, c.damaged, c.packed)),
                        with_python(scratch.path("no-python")));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, "3");
  }
}

// Pages 1 to 7 under nested nodes, all kept in object streams, where the
// count reads a page or a node from its text: a page whose text names /Kids
// inside a string, one with a name written with a # escape, and a node
// whose /Kids is an indirect array. The root claims nine pages.
std::string nested_tree_in_object_streams(const Scratch& scratch) {
  const auto plain = scratch.path("plain7.pdf"), path = scratch.path("nested.pdf");
  make_numbered_pdf(plain, 7);
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(plain.c_str());
  // Taken before the tree is rebuilt: the handles keep referring to the page objects after the
  // root's /Kids is replaced.
  auto pages = pdf.getAllPages();
  auto root = pdf.getRoot().getKey("/Pages");
  // Builds an intermediate node as an indirect object, because each kid's /Parent has to refer
  // back to it. Passing a node as a kid of another one therefore also moves its /Parent to the new
  // owner.
  auto node = [&](std::vector<QPDFObjectHandle> kids, int count, const std::string& kids_key = "/Kids") {
    auto dict = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
    auto array = QPDFObjectHandle::newArray(kids);
    dict.replaceKey(kids_key, array);
    dict.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
    for (auto& kid : kids) kid.replaceKey("/Parent", dict);
    return dict;
  };
  // A search of the page's text for /Kids would find this string and take the page for a node.
  pages[1].replaceKey("/Note", QPDFObjectHandle::newString("not /Kids [1 0 R]"));
  pages[5].replaceKey("/Spaced Name", QPDFObjectHandle::newInteger(1));  // written /Spaced#20Name
  auto first = node({pages[0], pages[1], pages[2]}, 3);
  auto third = node({pages[4], pages[5]}, 2);
  // The node now holds a reference where the other nodes hold the array itself, so a reader has to
  // follow it to find pages 5 and 6.
  third.replaceKey("/Kids", pdf.makeIndirectObject(third.getKey("/Kids")));
  auto second = node({third, pages[6]}, 3);
  // The tree is [1 2 3], 4, [[5 6] 7], which makes 3 + 1 + 3 = 7 pages against the 9 declared
  // below.
  root.replaceKey("/Kids", QPDFObjectHandle::newArray({first, pages[3], second}));
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(9));
  // The root's kids were not attached through node(), so their /Parent is set by hand. The node
  // third already points to second.
  first.replaceKey("/Parent", root);
  second.replaceKey("/Parent", root);
  pages[3].replaceKey("/Parent", root);
  QPDFWriter writer(pdf, path.c_str());
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  return path;
}

TEST(PageCount, WalksNestedNodesKeptInObjectStreams) {
  Scratch scratch;
  const auto path = nested_tree_in_object_streams(scratch);
  // A fresh QPDF object reads the written file, since the one that built it keeps the page list
  // from before the tree changed. Checking for 7 here separates a badly built input from a wrong
  // count.
  QPDF reader;
  reader.setSuppressWarnings(true);
  reader.processFile(path.c_str());
  ASSERT_EQ(reader.getAllPages().size(), 7u);
  auto reply = invoke("get_page_count", count_args(path), with_python(scratch.path("no-python")));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, "7");
}

TEST(PageCount, ScriptCountsOnlyFilesTheLibraryRefusesAndOnlyByABareNumber) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), not_pdf = scratch.path("notes.pdf");
  make_numbered_pdf(input, 3);
  // Begins as a PDF, so the script is asked, but nothing in it can be read.
  write_file(not_pdf, "%PDF-1.7\njust some text\n");
  // A readable file needs no interpreter at all.
  auto reply = invoke("get_page_count", count_args(input), with_python(scratch.path("no-python")));
  EXPECT_EQ(reply.body, "3");
  reply = invoke("get_page_count", count_args(not_pdf), with_python(scratch.path("no-python")));
  // The reply is the failure to start the interpreter, which shows that this file, unlike the
  // readable one, is handed to the script.
  EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)");

  // Surrounding white space and a plus sign are accepted. The largest count is 4294967295, the top
  // of an unsigned 32-bit integer, and one more is refused, as are a sign below zero, a decimal
  // point, a second line and no output.
  struct Case {
    std::string printed;
    std::optional<std::string> count;  // none: the library's refusal is the answer
  } cases[] = {
      {"7\\r\\n", "7"},      {" +7 \\n", "7"},      {"4294967295", "4294967295"},
      {"-7\\n", {}},         {"7.0\\n", {}},        {"warning\\n7\\n", {}},
      {"", {}},              {"4294967296\\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    // The fake exits with 1 each time, so the accepted cases also show that the printed number
    // decides and not the exit code. The shell's printf turns the escapes into real line ends.
    auto fake = fake_program(scratch, "python", "printf '" + c.printed + "'; exit 1");
    reply = invoke("get_page_count", count_args(not_pdf), with_python(fake));
    if (c.count) {
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_EQ(reply.body, *c.count);
    } else {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.body.rfind("Không thể mở file: ", 0), 0u) << reply.body;
    }
  }
}

TEST(PageCount, AFileWithNoSignOfAPdfIsRefusedWithoutReadingIt) {
  Scratch scratch;
  // Two gigabytes that take no disk: recovering a "PDF" from them would read
  // every byte, in the script and again in-process.
  const auto large = scratch.path("disk.img");
  write_file(large, "not a PDF\n");
  // Growing the file adds zero bytes after the short text. The ull suffix matters: 2 << 30 is
  // 2147483648, one more than a 32-bit int can hold.
  std::filesystem::resize_file(large, 2ull << 30);
  // Asking the script would end in the error for a missing interpreter, so the message below also
  // shows that the file was refused before that step.
  auto reply = invoke("get_page_count", count_args(large), with_python(scratch.path("no-python")));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body,
            "Không thể mở file: không phải file PDF (không có phần đầu %PDF- hay phần cuối %%EOF của một file PDF)");
}

TEST(PageCount, APdfAfterOtherTextIsCountedAsReadersOpenIt) {
  Scratch scratch;
  const auto plain = scratch.path("plain.pdf"), mailed = scratch.path("mailed.pdf");
  make_numbered_pdf(plain, 2);
  // A saved mail: its header lines push "%PDF-" past the 1024 bytes where
  // readers look for it; they recover the file all the same.
  std::string header;
  // The size of the text ends the loop, not i, which just makes the lines differ. The result is at
  // least 3000 bytes, well past the first 1024.
  for (int i = 0; header.size() < 3000; ++i)
    header += "Received: from relay" + std::to_string(i) + ".example.org by mx.example.org\r\n";
  // The text in front shifts the PDF, so its stored offsets no longer match the positions in the
  // file and the objects have to be found by recovery.
  write_file(mailed, header + "\r\n" + read_whole_file(plain));
  // Confirms that QPDF itself recovers two pages from this file before the command is held to the
  // same number.
  QPDF reader;
  reader.setSuppressWarnings(true);
  reader.processFile(mailed.c_str());
  ASSERT_EQ(reader.getAllPages().size(), 2u);
  auto reply = invoke("get_page_count", count_args(mailed), with_python(scratch.path("no-python")));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, "2");
}

TEST(PageCount, FailureNamesOnlyTheInProcessError) {
  Scratch scratch;
  const auto not_pdf = scratch.path("notes.pdf");
  write_file(not_pdf, "just some text\n");
  auto reply = invoke("get_page_count", count_args(not_pdf));
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.body.rfind("Không thể mở file: ", 0), 0u) << reply.body;
  EXPECT_EQ(reply.body.find("Python"), std::string::npos) << reply.body;

  // A directory fails with the system's own error text. The whole reply is compared, so a mention
  // of the script would fail here as well.
  reply = invoke("get_page_count", count_args(scratch.root()), with_python(python_without_pikepdf(scratch)));
  EXPECT_EQ(reply.body, "Không thể mở file: Is a directory (os error 21)");
}

TEST(PageSize, IsThePageAsItsImageShowsIt) {
  Scratch scratch;
  const auto input = scratch.path("sizes.pdf");
  make_pdf(input, {{"A4", {0, 0, 595.28, 841.89}, std::nullopt, 0},
                   {"turned", {0, 0, 612, 792}, std::nullopt, 90},
                   {"cropped", {-20, -10, 580, 790}, std::vector<double>{30, 40, 330, 440}, 0}});
  // Page 2 is turned by 90, so 612 x 792 shows as 792 x 612. Page 3 takes the size of its crop
  // box, 330 - 30 = 300 by 440 - 40 = 400, whatever the corner of its media box.
  const struct {
    std::uint32_t page;
    double width, height;
  } cases[] = {{1, 595.28, 841.89}, {2, 792, 612}, {3, 300, 400}};
  for (const auto& wanted : cases) {
    SCOPED_TRACE(wanted.page);
    auto reply = invoke("get_page_size", {{"filePath", input}, {"page", wanted.page}});
    ASSERT_TRUE(reply.ok) << reply.body;
    auto size = Json::parse(reply.body);
    EXPECT_NEAR(size["width"].get<double>(), wanted.width, 0.01);
    EXPECT_NEAR(size["height"].get<double>(), wanted.height, 0.01);
  }

  // Pages run from 1 to the page count, so 0 and 4 fall just outside a file of three.
  EXPECT_EQ(invoke("get_page_size", {{"filePath", input}, {"page", 4}}).body, "Page 4 out of range (1-3)");
  EXPECT_EQ(invoke("get_page_size", {{"filePath", input}, {"page", 0}}).body, "Page 0 out of range (1-3)");
  const auto missing = scratch.path("missing.pdf");
  EXPECT_EQ(invoke("get_page_size", {{"filePath", missing}, {"page", 1}}).body, "File không tồn tại: " + missing);
  const auto not_pdf = scratch.path("note.pdf");
  write_file(not_pdf, "not a PDF");
  auto refused = invoke("get_page_size", {{"filePath", not_pdf}, {"page", 1}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body.rfind("Không thể đọc kích thước trang: ", 0), 0u) << refused.body;
}

TEST(ReorderPages, PutsPagesInTheGivenOrder) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  FixtureOptions inherited;
  inherited.inherit_from_root = true;
  inherited.root_rotate = 90;
  make_pdf(input, {page("One", {0, 0, 300, 400}), page("Two", {0, 0, 300, 400}), page("Three", {0, 0, 300, 400})},
           inherited);
  // Both orders are as long as the document, and at that length a repeat is allowed: {1, 1, 3}
  // writes page 1 twice, drops page 2 and still reports 3 pages.
  struct Case {
    std::vector<std::uint32_t> order;
    std::vector<std::string> texts;
  } cases[] = {
      {{3, 1, 2}, {"Three", "One", "Two"}},
      {{1, 1, 3}, {"One", "One", "Three"}},  // a repeat takes the place of a page left out
  };
  for (const auto& c : cases) {
    auto reply = invoke("reorder_pages", reorder_args(input, c.order, out));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                            {"total_pages", 3},
                                            {"message", "Đã sắp xếp lại 3 trang thành công!"}}));
    EXPECT_EQ(pdf_page_texts(out), c.texts);
    // The input pages share one box and one rotation, so the last page of the output must show the
    // same values in either order; losing what the root passes down would fail here.
    EXPECT_EQ(pdf_media_box(out, 3), (std::vector<double>{0, 0, 300, 400}));
    EXPECT_EQ(pdf_rotation(out, 3), 90);
  }
}

TEST(ReorderPages, RefusesAnOrderThatDoesNotFit) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf");
  make_numbered_pdf(input, 3);
  // The first bad entry is the one named, so {1, 0, 9} reports 0 and not 9. An order longer than
  // the document fails on its length, even though its entries are valid page numbers.
  struct Case {
    std::vector<std::uint32_t> order;
    std::string message;
  } cases[] = {
      {{}, "Chưa chọn trang nào để sắp xếp."},
      {{1, 2, 3, 1}, "Số trang không khớp. File có 3 trang nhưng nhận được 4 trang."},
      {{1, 0, 9}, "Trang 0 không hợp lệ."},
      // A shorter order lists distinct pages of the document.
      {{2, 2}, "Trang 2 được chọn nhiều lần."},
      {{3, 9}, "Trang 9 không hợp lệ."},
      {{0}, "Trang 0 không hợp lệ."},
  };
  for (const auto& c : cases) {
    auto reply = invoke("reorder_pages", reorder_args(input, c.order, scratch.path("out.pdf")));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
  }
  // The script runs only for a file the program cannot read itself.
  const auto not_pdf = scratch.path("notes.pdf");
  write_file(not_pdf, "just some text\n");
  // The page count of this file cannot be read, so the order is not judged against it, and the
  // reply carries the script's own error.
  auto reply = invoke("reorder_pages", reorder_args(not_pdf, {1, 2, 3}, scratch.path("out.pdf")),
                      with_python(python_without_pikepdf(scratch)));
  EXPECT_EQ(reply.body, "Lỗi sắp xếp PDF: ModuleNotFoundError: No module named 'pikepdf'");
}

TEST(ReorderPages, ShorterOrderWritesExactlyTheListedPages) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(input, 5);
  // A shorter order drops the pages it leaves out, and the message counts them: 5 - 4 = 1 for {4,
  // 2, 5, 1}. total_pages is the length of the order, not of the input.
  struct Case {
    std::vector<std::uint32_t> order;
    std::vector<std::string> texts;
    std::string message;
  } cases[] = {
      {{1, 3, 5}, {"Page 1", "Page 3", "Page 5"}, "Đã sắp xếp lại 3 trang thành công! Đã bỏ 2 trang."},
      {{4, 2, 5, 1}, {"Page 4", "Page 2", "Page 5", "Page 1"}, "Đã sắp xếp lại 4 trang thành công! Đã bỏ 1 trang."},
      {{3}, {"Page 3"}, "Đã sắp xếp lại 1 trang thành công! Đã bỏ 4 trang."},
  };
  for (const auto& c : cases) {
    auto reply = invoke("reorder_pages", reorder_args(input, c.order, out));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                            {"total_pages", c.order.size()},
                                            {"message", c.message}}));
    EXPECT_EQ(pdf_page_texts(out), c.texts);
  }
}

TEST(RotatePages, TurnsEachPageFromTheAngleItShows) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  // Pages with their own /Rotate 270 and -90, and one inheriting 90.
  FixtureOptions inherited;
  inherited.inherit_from_root = true;
  inherited.root_rotate = 90;
  make_pdf(input, {page("One", {0, 0, 612, 792}, 270), page("Two", {0, 0, 612, 792}, -90), page("Three")},
           inherited);
  // Angles add up modulo 360: with 90, 270 becomes 0, -90 becomes 0 and the inherited 90 becomes
  // 180. With 270, 270 + 270 = 540 gives 180. Turning by 0 leaves the angles as shown, where -90
  // reads as 270.
  struct Case {
    int degrees;
    std::vector<int> rotations;
  } cases[] = {{90, {0, 0, 180}}, {0, {270, 270, 90}}, {270, {180, 180, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    // Each case starts from the untouched input and writes to a separate file, so the turns do not
    // build up from one case to the next.
    auto reply = invoke("rotate_pages", rotate_args(input, {}, c.degrees, out));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body),
              (Json{{"output_path", out},
                    {"total_pages", 3},
                    {"message", "Đã xoay 3 trang " + std::to_string(c.degrees) + "° thành công!"}}));
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(pdf_rotation(out, n), c.rotations[n - 1]) << "page " << n;
    EXPECT_EQ(pdf_page_texts(out), (std::vector<std::string>{"One", "Two", "Three"}));
  }
}

TEST(RotatePages, PageListedTwiceTurnsTwiceAndTheInputMayBeTheOutput) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf");
  make_numbered_pdf(input, 3);
  // Two entries for page 2 give 90 + 90 = 180 degrees. The message counts entries, so it says 2
  // pages although a single page was turned.
  auto reply = invoke("rotate_pages", rotate_args(input, {2, 2}, 90, input));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["message"], "Đã xoay 2 trang 90° thành công!");
  EXPECT_EQ(pdf_rotation(input, 1), 0);
  EXPECT_EQ(pdf_rotation(input, 2), 180);
  EXPECT_EQ(pdf_page_texts(input), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
}

TEST(RotatePages, RefusesBadAnglesAndPages) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), missing = scratch.path("missing.pdf");
  make_numbered_pdf(input, 3);
  const auto out = scratch.path("out.pdf");
  // The angle must be one of the four listed values: -90 and 360 are refused rather than reduced
  // to 270 and 0. In {1, 5} the valid first page does not save the request.
  struct Case {
    Json args;
    std::string message;
  } cases[] = {
      {rotate_args(missing, {}, 90, out), "File không tồn tại: " + missing},
      {rotate_args(input, {}, -90, out), "Góc xoay phải là 0, 90, 180 hoặc 270 độ."},
      {rotate_args(input, {}, 45, out), "Góc xoay phải là 0, 90, 180 hoặc 270 độ."},
      {rotate_args(input, {}, 360, out), "Góc xoay phải là 0, 90, 180 hoặc 270 độ."},
      {rotate_args(input, {1, 5}, 90, out), "Trang 5 không hợp lệ."},
  };
  for (const auto& c : cases) {
    auto reply = invoke("rotate_pages", c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
  }
  // The input and arguments are valid here, yet the command fails with the script's import error:
  // rotation has no in-process path to fall back on, unlike merging.
  auto reply = invoke("rotate_pages", rotate_args(input, {1}, 90, out), with_python(python_without_pikepdf(scratch)));
  EXPECT_EQ(reply.body, "Lỗi xoay PDF: ModuleNotFoundError: No module named 'pikepdf'");
}

}  // namespace
}  // namespace zarvo::test
