/*
 * Runs the merge_pdfs command as a caller would: each test builds its inputs in a scratch
 * directory, sends JSON through invoke and compares the reply, often down to its exact Vietnamese
 * text. MergeBothPaths repeats its tests for each ToolPath, so both ways of merging must give the
 * same results. The plain tests choose the interpreter themselves where it matters, as a fake
 * shell program or a Python without pikepdf.
 */
#include <gtest/gtest.h>

#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

Json merge_args(const std::vector<std::string>& inputs, const std::string& output) {
  return {{"filePaths", inputs}, {"outputPath", output}};
}

class MergeBothPaths : public testing::TestWithParam<ToolPath> {
 protected:
  // Must stay above settings, whose initializer uses it: members are built in the order they are
  // declared.
  Scratch scratch;
  Settings settings = settings_for(GetParam(), scratch);
};

TEST_P(MergeBothPaths, JoinsInputsInOrderAndKeepsWhatPagesInherit) {
  const auto a = scratch.path("a.pdf"), b = scratch.path("b.pdf"), out = scratch.path("merged.pdf");
  make_pdf(a, {page("Alpha one"), page("Alpha two")});
  // b's pages take their box, resources and rotation from the page tree.
  FixtureOptions inherited;
  inherited.inherit_from_root = true;
  inherited.root_rotate = 90;
  make_pdf(b, {page("Beta one", {0, 0, 300, 400})}, inherited);

  // The first file is listed twice and must be merged twice: 2 + 1 + 2 = 5 pages from 3 entries.
  // Page 3 of the result is therefore b's one page.
  auto reply = invoke("merge_pdfs", merge_args({a, b, a}, out), settings);

  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                          {"total_pages", 5},
                                          {"message", "Đã gộp 3 file PDF thành công! (5 trang)"}}));
  EXPECT_EQ(pdf_page_texts(out),
            (std::vector<std::string>{"Alpha one", "Alpha two", "Beta one", "Alpha one", "Alpha two"}));
  EXPECT_EQ(pdf_media_box(out, 3), (std::vector<double>{0, 0, 300, 400}));
  EXPECT_EQ(pdf_rotation(out, 3), 90);
  EXPECT_EQ(pdf_media_box(out, 1), (std::vector<double>{0, 0, 612, 792}));
}

TEST_P(MergeBothPaths, OutputMayBeOneOfTheInputs) {
  const auto a = scratch.path("a.pdf"), b = scratch.path("b.pdf");
  make_numbered_pdf(a, 2);
  make_pdf(b, {page("Other")});

  // The output replaces the first input, so a's two pages have to be read before its file is
  // overwritten.
  auto reply = invoke("merge_pdfs", merge_args({a, b}, a), settings);

  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(pdf_page_texts(a), (std::vector<std::string>{"Page 1", "Page 2", "Other"}));
}

TEST_P(MergeBothPaths, UnreadableInputIsNamedAndTheOutputLeftAlone) {
  const auto good = scratch.path("good.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(good, 1);
  make_numbered_pdf(out, 4);
  // The failing cases below share this snapshot, because none of them may change the output that
  // already exists.
  const std::string before = read_whole_file(out);
  const auto not_pdf = scratch.path("notes.pdf"), truncated = scratch.path("truncated.pdf"),
             locked = scratch.path("locked.pdf"), folder = scratch.root();
  write_file(not_pdf, "just some text\n");
  // Half the bytes drop the end of the file, where a PDF says how to find its cross-reference
  // data.
  write_file(truncated, before.substr(0, before.size() / 2));
  FixtureOptions encrypted;
  encrypted.user_password = "secret";
  make_numbered_pdf(locked, 1, encrypted);

  for (const auto& bad : {not_pdf, truncated, locked, folder}) {
    SCOPED_TRACE(bad);
    auto reply = invoke("merge_pdfs", merge_args({good, bad}, out), settings);
    ASSERT_FALSE(reply.ok) << reply.body;
    // rfind with position 0 is a prefix test. The reply gives the script's error first and the
    // in-process one after it, with the path of the bad file.
    EXPECT_EQ(reply.body.rfind("Lỗi gộp PDF. Python: ", 0), 0u) << reply.body;
    EXPECT_NE(reply.body.find(". velodex: Không thể mở file " + bad + ": "), std::string::npos) << reply.body;
    EXPECT_EQ(read_whole_file(out), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, MergeBothPaths, testing::Values(ToolPath::script, ToolPath::in_process),
                         tool_path_name);

TEST(MergePdfs, ChecksTheListBeforeAnyFile) {
  Scratch scratch;
  const auto a = scratch.path("a.pdf"), missing2 = scratch.path("two.pdf"), missing3 = scratch.path("three.pdf");
  make_numbered_pdf(a, 1);
  // One missing file gets the message about the count, since the length is checked before
  // existence. Of two missing files, the first in the list is named.
  struct Case {
    std::vector<std::string> inputs;
    std::string message;
  } cases[] = {
      {{}, "Cần ít nhất 2 file PDF để gộp."},
      {{missing2}, "Cần ít nhất 2 file PDF để gộp."},
      {{a, missing2, missing3}, "File không tồn tại: " + missing2},
  };
  for (const auto& c : cases) {
    auto reply = invoke("merge_pdfs", merge_args(c.inputs, scratch.path("out.pdf")));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
  }
}

TEST(MergePdfs, InProcessMergeDeclaresVersionOnePointFive) {
  Scratch scratch;
  const auto a = scratch.path("a.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(a, 1);
  // The script has no pikepdf to import, so a successful merge has to come from the in-process
  // path.
  auto reply = invoke("merge_pdfs", merge_args({a, a}, out), with_python(python_without_pikepdf(scratch)));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(pdf_version(out), "1.5");
}

TEST(MergePdfs, ReadsTheScriptsStatusLineOnly) {
  Scratch scratch;
  const auto a = scratch.path("a.pdf"), b = scratch.path("b.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(a, 2);
  // The script runs only when the program cannot read an input itself.
  write_file(b, "not a pdf");
  // The fake writes a real PDF to the output it is given ($4), prints the
  // line under test and may fail afterwards: the standard output decides.
  struct Case {
    std::string printed;
    int exit_code;
    // The total comes from the printed line, not from the copied file, which has 2 pages. A plus
    // sign and a doubled OK: are accepted, while a space or a word after OK: gives 0 and still
    // counts as success.
    std::uint32_t total;
  } cases[] = {
      {"note\\nOK:+7", 1, 7},
      {"OK:OK:4", 0, 4},
      {"OK: 4", 0, 0},
      {"OK:four", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    auto fake = fake_program(scratch, "python", "cp '" + a + "' \"$4\"; printf '" + c.printed + "\\n'; exit " +
                                                     std::to_string(c.exit_code));
    auto reply = invoke("merge_pdfs", merge_args({a, b}, out), with_python(fake));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["total_pages"], c.total);
    EXPECT_EQ(Json::parse(reply.body)["message"],
              "Đã gộp 2 file PDF thành công! (" + std::to_string(c.total) + " trang)");
  }
}

TEST(MergePdfs, SuccessLineWithoutAWrittenFileIsNoSuccess) {
  Scratch scratch;
  const auto a = scratch.path("a.pdf"), b = scratch.path("b.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(a, 2);
  write_file(b, "not a pdf");
  // Reports three pages and exits with 0, but never touches the output path it is given.
  auto fake = fake_program(scratch, "python", "echo OK:3");

  auto reply = invoke("merge_pdfs", merge_args({a, b}, out), with_python(fake));

  ASSERT_FALSE(reply.ok);
  EXPECT_TRUE(reply.body.starts_with("Lỗi gộp PDF. Python: Script báo thành công nhưng không ghi ra file PDF."))
      << reply.body;
  EXPECT_NE(reply.body.find(". velodex: Không thể mở file " + b + ": "), std::string::npos) << reply.body;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(MergePdfs, QuotesTheFirst200CharactersOfTheScriptError) {
  Scratch scratch;
  const auto a = scratch.path("a.pdf"), bad = scratch.path("bad.pdf");
  make_numbered_pdf(a, 1);
  write_file(bad, "not a pdf");
  const std::string long_error(150, 'x');
  // The precision .0 prints nothing of an argument, and printf reuses its format for each number
  // from seq, which gives 150 copies of ẞ.
  auto fake = fake_program(scratch, "python", "printf 'ẞ%.0s' $(seq 1 150) >&2; printf '" + long_error + "' >&2");

  auto reply = invoke("merge_pdfs", merge_args({a, bad}, scratch.path("out.pdf")), with_python(fake));

  ASSERT_FALSE(reply.ok);
  // The limit counts characters, not bytes: 150 ẞ and 50 x are 200 characters, but 150 * 3 + 50 =
  // 500 bytes in UTF-8.
  std::string quoted;
  for (int i = 0; i < 150; ++i) quoted += "ẞ";
  quoted += std::string(50, 'x');
  EXPECT_EQ(reply.body.substr(0, reply.body.find(". velodex: ")), "Lỗi gộp PDF. Python: " + quoted);
}

}  // namespace
}  // namespace zarvo::test
