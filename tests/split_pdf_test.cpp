/*
 * Runs the split_pdf command on PDFs built in a scratch folder, then judges the reply and the
 * files it leaves by reading them back. The parameterised tests run once with the script and once
 * in process, so both ways must give the same names, messages and all-or-nothing behaviour.
 * Without ranges the command writes one file per page, and with ranges one file per range. The
 * plain tests cover refusals, naming, and the fallback when the script's claim of success does not
 * hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

Json split_args(const std::string& input, const std::string& folder) {
  return {{"filePath", input}, {"outputDir", folder}};
}

// Call this after checking reply.ok: the body of a refusal is a plain message, not JSON, and
// cannot be parsed.
std::vector<std::string> output_paths(const Reply& reply) {
  return Json::parse(reply.body)["output_paths"].get<std::vector<std::string>>();
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

class SplitBothPaths : public testing::TestWithParam<ToolPath> {
 protected:
  Scratch scratch;
  // Must stay below scratch: members are initialised in the order they are declared, and
  // settings_for uses the scratch folder.
  Settings settings = settings_for(GetParam(), scratch);
};

TEST_P(SplitBothPaths, WritesEachPageToAFileOfItsOwn) {
  // The stem has dots of its own, and neither "out" nor "out/deep" exists yet, so the command has
  // to create both levels.
  const auto input = scratch.path("my.report.v2.pdf"), folder = scratch.path("out/deep");
  // The page attributes sit on the root of the page tree, and a page cut out of the tree has to
  // take them along. Page 2 states its own rotation of 180, which wins over the root's 90; hence
  // 90, 180, 90 below.
  FixtureOptions inherited;
  inherited.inherit_from_root = true;
  inherited.root_rotate = 90;
  make_pdf(input, {page("First", {0, 0, 300, 400}), page("Second", {0, 0, 300, 400}, 180),
                   page("Third", {0, 0, 300, 400})},
           inherited);

  auto reply = invoke("split_pdf", split_args(input, folder), settings);

  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["message"], "Đã tách 3 trang thành 3 file PDF!");
  auto paths = output_paths(reply);
  ASSERT_EQ(paths.size(), 3u);
  const std::vector<std::string> texts = {"First", "Second", "Third"};
  const int rotations[] = {90, 180, 90};
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(file_name(paths[i]), "my.report.v2_page_" + std::to_string(i + 1) + ".pdf");
    EXPECT_EQ(std::filesystem::path(paths[i]).parent_path(), std::filesystem::path(folder));
    EXPECT_EQ(pdf_page_texts(paths[i]), std::vector<std::string>{texts[i]});
    EXPECT_EQ(pdf_media_box(paths[i], 1), (std::vector<double>{0, 0, 300, 400}));
    EXPECT_EQ(pdf_rotation(paths[i], 1), rotations[i]);
  }
}

TEST_P(SplitBothPaths, EachFileHoldsOnlyItsOwnPageAndReplacesAnOldOne) {
  const auto input = scratch.path("linked.pdf"), folder = scratch.path("pages");
  make_linked_pdf(input);
  std::filesystem::create_directory(folder);
  // Sits under the very name that page 1 will get, so it has to be replaced for the text check
  // below to hold.
  write_file(folder + "/linked_page_1.pdf", "an older file");

  auto reply = invoke("split_pdf", split_args(input, folder), settings);

  ASSERT_TRUE(reply.ok) << reply.body;
  auto paths = output_paths(reply);
  ASSERT_EQ(paths.size(), 3u);
  // Page 1 links to page 2, but page 2's content stays out of page 1's file.
  EXPECT_EQ(pdf_page_texts(paths[0]), std::vector<std::string>{"Page 1"});
  // A page carried along behind the link would not show among the page texts, so the file itself
  // is searched too.
  EXPECT_FALSE(pdf_contains_text(paths[0], "Page 2"));
  EXPECT_FALSE(pdf_contains_text(paths[2], "Page 2"));
}

// A document with no pages counts as a success with an empty list, not as an error.
TEST_P(SplitBothPaths, FileWithoutPagesGivesNoFiles) {
  const auto input = scratch.path("empty.pdf");
  make_pdf(input, {});
  auto reply = invoke("split_pdf", split_args(input, scratch.path("out")), settings);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body),
            (Json{{"output_paths", Json::array()}, {"message", "Đã tách 0 trang thành 0 file PDF!"}}));
}

TEST_P(SplitBothPaths, UnreadableInputNamesBothAttempts) {
  const auto not_pdf = scratch.path("notes.pdf"), locked = scratch.path("locked.pdf");
  write_file(not_pdf, "just some text\n");
  FixtureOptions encrypted;
  encrypted.user_password = "secret";
  make_numbered_pdf(locked, 2, encrypted);
  // One file is no PDF at all, the other needs a password that is not given, so neither the script
  // nor the in-process code can open them.
  for (const auto& bad : {not_pdf, locked}) {
    auto reply = invoke("split_pdf", split_args(bad, scratch.path("out")), settings);
    ASSERT_FALSE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body.rfind("Lỗi tách PDF. Python: ", 0), 0u) << reply.body;
    // The Python error stands between the two checked parts and its wording varies, so the second
    // part is looked for anywhere in the message.
    EXPECT_NE(reply.body.find(". velodex: Không thể mở file: "), std::string::npos) << reply.body;
  }
}

TEST_P(SplitBothPaths, PageThatCannotBePutInPlaceLeavesEveryOldFileAsItWas) {
  const auto input = scratch.path("in.pdf"), folder = scratch.path("out");
  make_numbered_pdf(input, 3);
  // A file cannot be moved onto a folder, so page 3 fails with error 21. Pages 1 and 2 have free
  // targets, which makes this the case where a plain page-by-page replacement would already have
  // overwritten them.
  std::filesystem::create_directories(folder + "/in_page_3.pdf");  // a folder where page 3 belongs
  write_file(folder + "/in_page_1.pdf", "older page 1");
  write_file(folder + "/in_page_2.pdf", "older page 2");

  auto reply = invoke("split_pdf", split_args(input, folder), settings);

  ASSERT_FALSE(reply.ok);
  EXPECT_TRUE(reply.body.ends_with("Không thể lưu trang 3: Is a directory (os error 21)")) << reply.body;
  // All or nothing: no page file replaced, no temporary file left.
  EXPECT_EQ(read_whole_file(folder + "/in_page_1.pdf"), "older page 1");
  EXPECT_EQ(read_whole_file(folder + "/in_page_2.pdf"), "older page 2");
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/in_page_3.pdf"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(file_name(entry.path()));
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"in_page_1.pdf", "in_page_2.pdf", "in_page_3.pdf"}));
}

// Adds the "ranges" key even when the value is null, which the command must treat like a missing
// key.
Json split_args(const std::string& input, const std::string& folder, const Json& ranges) {
  auto args = split_args(input, folder);
  args["ranges"] = ranges;
  return args;
}

// Throws if the folder does not exist, so a caller that gets an empty list also knows that the
// folder is there.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(file_name(entry.path()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(SplitBothPaths, WritesOneFilePerRangeInRangeOrder) {
  const auto input = scratch.path("in.pdf");
  make_numbered_pdf(input, 8);
  // A range of one page is named in_page_N, a longer one in_pages_A-B. The message counts the
  // pages written, not those of the document: [[2, 3], [7, 7]] gives 2 + 1 = 3 pages in 2 files.
  struct Case {
    Json ranges;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> texts;
    std::string message;
  } cases[] = {
      {Json::parse("[[1, 2], [3, 5], [6, 8]]"),
       {"in_pages_1-2.pdf", "in_pages_3-5.pdf", "in_pages_6-8.pdf"},
       {{"Page 1", "Page 2"}, {"Page 3", "Page 4", "Page 5"}, {"Page 6", "Page 7", "Page 8"}},
       "Đã tách 8 trang thành 3 file PDF!"},
      {Json::parse("[[1, 1], [2, 2], [3, 8]]"),
       {"in_page_1.pdf", "in_page_2.pdf", "in_pages_3-8.pdf"},
       {{"Page 1"}, {"Page 2"}, {"Page 3", "Page 4", "Page 5", "Page 6", "Page 7", "Page 8"}},
       "Đã tách 8 trang thành 3 file PDF!"},
      {Json::parse("[[1, 8]]"), {"in_pages_1-8.pdf"}, {{"Page 1", "Page 2", "Page 3", "Page 4", "Page 5", "Page 6",
                                                          "Page 7", "Page 8"}},
       "Đã tách 8 trang thành 1 file PDF!"},
      // Pages outside every range are left out.
      {Json::parse("[[2, 3], [7, 7]]"), {"in_pages_2-3.pdf", "in_page_7.pdf"}, {{"Page 2", "Page 3"}, {"Page 7"}},
       "Đã tách 3 trang thành 2 file PDF!"},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.ranges.dump());
    // Each case gets a folder of its own, so the full listing at the end holds no files of an
    // earlier case.
    const auto folder = scratch.path("out" + std::to_string(k));
    auto reply = invoke("split_pdf", split_args(input, folder, c.ranges), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["message"], c.message);
    auto paths = output_paths(reply);
    ASSERT_EQ(paths.size(), c.names.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(file_name(paths[i]), c.names[i]);
      EXPECT_EQ(pdf_page_texts(paths[i]), c.texts[i]);
    }
    // Range order is not name order: "_" sorts before "s", so in_page_7.pdf comes before
    // in_pages_2-3.pdf although its range is the later one.
    auto sorted = c.names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(folder_entries(folder), sorted);  // no temporary files left
  }
}

TEST_P(SplitBothPaths, RangeBeyondTheDocumentIsRefusedBeforeAnythingIsWritten) {
  const auto input = scratch.path("in.pdf"), folder = scratch.path("out");
  make_numbered_pdf(input, 8);
  // The first range is valid by itself. Its file must still not appear, so all ranges have to be
  // checked against the page count before writing starts.
  auto reply = invoke("split_pdf", split_args(input, folder, Json::parse("[[1, 2], [3, 9]]")), settings);
  ASSERT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Khoảng trang 3-9 không hợp lệ. File có 8 trang.");
  EXPECT_TRUE(folder_entries(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitBothPaths, testing::Values(ToolPath::script, ToolPath::in_process),
                         tool_path_name);

TEST(SplitPdf, OutputFolderThatCannotBeMadeIsRefused) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), blocker = scratch.path("blocker");
  make_numbered_pdf(input, 1);
  write_file(blocker, "a file, not a folder");
  // The folder itself being a file and a parent being a file have to give the same message.
  for (const auto& folder : {blocker, blocker + "/inside"}) {
    auto reply = invoke("split_pdf", split_args(input, folder));
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Không thể tạo thư mục: Not a directory (os error 20)");
  }
}

TEST(SplitPdf, RangesOutOfOrderAreRefusedBeforeAnyWork) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), folder = scratch.path("out");
  make_numbered_pdf(input, 8);
  // These faults show in the ranges alone, so the messages do not mention how many pages the file
  // has. Neighbours may touch, as 1-2 and 3-5 do, but not share a page: 1-3 and 3-5 both hold page
  // 3. A single-page range is printed as one number, hence "2 và 2".
  struct Case {
    std::string ranges, message;
  } cases[] = {
      {"[]", "Chưa chọn khoảng trang nào để tách."},
      {"[[0, 2]]", "Khoảng trang 0-2 không hợp lệ."},
      {"[[1, 2], [5, 3]]", "Khoảng trang 5-3 không hợp lệ."},
      {"[[1, 3], [3, 5]]", "Các khoảng trang phải tăng dần và không chồng lên nhau: 1-3 và 3-5."},
      {"[[4, 5], [1, 2]]", "Các khoảng trang phải tăng dần và không chồng lên nhau: 4-5 và 1-2."},
      {"[[2, 2], [2, 2]]", "Các khoảng trang phải tăng dần và không chồng lên nhau: 2 và 2."},
      {"[[1, 2, 3]]", "invalid args `ranges` for command `split_pdf`: invalid length 3, expected a page range [first, last]"},
      {"[3]", "invalid args `ranges` for command `split_pdf`: invalid type: integer `3`, expected a page range [first, last]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ranges);
    auto reply = invoke("split_pdf", split_args(input, folder, Json::parse(c.ranges)));
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
    // The folder must not even be created for a refused list. This holds for all the cases because
    // the one successful call comes after the loop.
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
  // Null is the same as no ranges: one file per page.
  auto reply = invoke("split_pdf", split_args(input, folder, nullptr));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(output_paths(reply).size(), 8u);
}

TEST(SplitPdf, NamesFilesAfterTheInputsStem) {
  Scratch scratch;
  const auto python = python_without_pikepdf(scratch);
  // Only the last extension is dropped, so a.b.c.pdf keeps a.b.c. A name without an extension
  // stays whole, and a leading dot does not start an extension.
  struct Case {
    std::string input, first_output;
  } cases[] = {{"a.b.c.pdf", "a.b.c_page_1.pdf"}, {"plain", "plain_page_1.pdf"}, {".hidden", ".hidden_page_1.pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    make_numbered_pdf(scratch.path(c.input), 1);
    auto reply = invoke("split_pdf", split_args(scratch.path(c.input), scratch.path("out")), with_python(python));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(output_paths(reply), std::vector<std::string>{scratch.path("out") + "/" + c.first_output});
  }
}

TEST(SplitPdf, ScriptSuccessCountsOnlyWithItsStatusLineAndItsFiles) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), folder = scratch.path("out");
  make_numbered_pdf(input, 2);
  // Arguments of the script: $3 input, $4 folder, $5 stem.
  const std::string fakes[] = {
      "echo DONE:2",                                        // claims success, wrote nothing
      "echo \"$4/DONE:/in_page_1.pdf\"; echo boom >&2; exit 1",  // "DONE:" only inside a path
  };
  for (const auto& body : fakes) {
    SCOPED_TRACE(body);
    auto reply = invoke("split_pdf", split_args(input, folder), with_python(fake_program(scratch, "python", body)));
    // The reply is still a success, because the in-process split takes over and writes both pages.
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(output_paths(reply), (std::vector<std::string>{folder + "/in_page_1.pdf", folder + "/in_page_2.pdf"}));
    EXPECT_EQ(pdf_page_texts(folder + "/in_page_2.pdf"), std::vector<std::string>{"Page 2"});
  }
}

}  // namespace
}  // namespace zarvo::test
