#include <gtest/gtest.h>

#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

Json extract_args(const std::string& input, const std::vector<std::uint32_t>& pages, const std::string& output) {
  return {{"filePath", input}, {"pagesToExtract", pages}, {"outputPath", output}};
}

Json remove_args(const std::string& input, const std::vector<std::uint32_t>& pages, const std::string& output) {
  return {{"filePath", input}, {"pagesToRemove", pages}, {"outputPath", output}};
}

class SelectionBothPaths : public testing::TestWithParam<ToolPath> {
 protected:
  Scratch scratch;
  Settings settings = settings_for(GetParam(), scratch);
};

TEST_P(SelectionBothPaths, ExtractWritesTheListedPagesInAscendingOrder) {
  const auto input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  FixtureOptions inherited;
  inherited.inherit_from_root = true;
  inherited.root_rotate = 270;
  make_pdf(input, {page("One", {0, 0, 300, 400}), page("Two", {0, 0, 300, 400}), page("Three", {0, 0, 300, 400})},
           inherited);

  auto reply = invoke("extract_pages", extract_args(input, {3, 1, 3}, out), settings);

  ASSERT_TRUE(reply.ok) << reply.body;
  // The reply counts exactly the pages the file holds.
  EXPECT_EQ(Json::parse(reply.body),
            (Json{{"output_path", out}, {"pages_extracted", 3}, {"message", "Đã trích xuất 3 trang thành công!"}}));
  EXPECT_EQ(pdf_page_texts(out), (std::vector<std::string>{"One", "Three", "Three"}));
  EXPECT_EQ(pdf_media_box(out, 2), (std::vector<double>{0, 0, 300, 400}));
  EXPECT_EQ(pdf_rotation(out, 2), 270);
}

TEST_P(SelectionBothPaths, ExtractedFileHoldsNothingOfOtherPages) {
  const auto input = scratch.path("linked.pdf");
  make_linked_pdf(input);
  // The output replaces the input itself.
  auto reply = invoke("extract_pages", extract_args(input, {1, 3}, input), settings);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(pdf_page_texts(input), (std::vector<std::string>{"Page 1", "Page 3"}));
  EXPECT_FALSE(pdf_contains_text(input, "Page 2"));
}

TEST_P(SelectionBothPaths, RemoveDropsEachListedPageOnceAndEveryTraceOfIt) {
  const auto input = scratch.path("linked.pdf"), out = scratch.path("out.pdf");
  make_linked_pdf(input);

  auto reply = invoke("remove_pages", remove_args(input, {2, 2}, out), settings);

  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", out},
                                          {"pages_removed", 1},
                                          {"pages_remaining", 2},
                                          {"message", "Đã xóa 1 trang! File mới còn 2 trang."}}));
  EXPECT_EQ(pdf_page_texts(out), (std::vector<std::string>{"Page 1", "Page 3"}));
  // The link, the outline entry and the open action pointed at page 2.
  EXPECT_FALSE(pdf_contains_text(out, "Page 2"));
}

TEST_P(SelectionBothPaths, RemoveKeepsTheRestOfTheFileInOrder) {
  const auto input = scratch.path("in.pdf");
  make_numbered_pdf(input, 5);
  auto reply = invoke("remove_pages", remove_args(input, {4, 2}, input), settings);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["pages_remaining"], 3);
  EXPECT_EQ(pdf_page_texts(input), (std::vector<std::string>{"Page 1", "Page 3", "Page 5"}));
}

TEST_P(SelectionBothPaths, RefusalsLeaveAnEarlierOutputAlone) {
  const auto input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(input, 3);
  make_numbered_pdf(out, 1);
  const std::string before = read_whole_file(out);
  struct Case {
    std::string command;
    Json args;
    std::string message;
  } cases[] = {
      {"extract_pages", extract_args(input, {2, 0}, out),
       "Trang 0 không hợp lệ. File có 3 trang."},
      {"extract_pages", extract_args(input, {4}, out),
       "Trang 4 không hợp lệ. File có 3 trang."},
      {"remove_pages", remove_args(input, {1, 2, 3, 9}, out),
       "Trang 9 không hợp lệ. File có 3 trang."},
      {"remove_pages", remove_args(input, {3, 1, 2}, out),
       "Không thể xóa tất cả các trang."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto reply = invoke(c.command, c.args, settings);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
    EXPECT_EQ(read_whole_file(out), before);
  }
}

TEST_P(SelectionBothPaths, LockedOrBrokenInputIsReported) {
  const auto locked = scratch.path("locked.pdf"), not_pdf = scratch.path("notes.pdf");
  FixtureOptions encrypted;
  encrypted.user_password = "secret";
  make_numbered_pdf(locked, 2, encrypted);
  write_file(not_pdf, "just some text\n");
  for (const auto& bad : {locked, not_pdf, scratch.root()}) {
    for (const auto& command : {"extract_pages", "remove_pages"}) {
      SCOPED_TRACE(std::string(command) + " " + bad);
      Json args = std::string(command) == "extract_pages" ? extract_args(bad, {1}, scratch.path("out.pdf"))
                                                            : remove_args(bad, {1}, scratch.path("out.pdf"));
      auto reply = invoke(command, args, settings);
      ASSERT_FALSE(reply.ok);
      EXPECT_EQ(reply.body.rfind("Lỗi. Python: ", 0), 0u) << reply.body;
      EXPECT_NE(reply.body.find(". velodex: Không thể mở file: "), std::string::npos) << reply.body;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SelectionBothPaths, testing::Values(ToolPath::script, ToolPath::in_process),
                         tool_path_name);

TEST(PageSelection, ChecksInputsBeforeRunningAnything) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), missing = scratch.path("missing.pdf");
  make_numbered_pdf(input, 2);
  // No interpreter at all: these answers come before any run.
  const auto settings = with_python(scratch.path("no-python"));
  struct Case {
    std::string command;
    Json args;
    std::string message;
  } cases[] = {
      {"extract_pages", extract_args(missing, {1}, scratch.path("o.pdf")), "File không tồn tại: " + missing},
      {"extract_pages", extract_args(input, {}, scratch.path("o.pdf")), "Chưa chọn trang nào để trích xuất."},
      {"remove_pages", remove_args(missing, {1}, scratch.path("o.pdf")), "File không tồn tại: " + missing},
      {"remove_pages", remove_args(input, {}, scratch.path("o.pdf")), "Chưa chọn trang nào để xóa."},
  };
  for (const auto& c : cases) {
    auto reply = invoke(c.command, c.args, settings);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
  }
}

TEST(PageSelection, ReadsTheScriptsStatusLines) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), good = scratch.path("good.pdf"), out = scratch.path("out.pdf");
  // The script runs only for a file the program cannot read itself.
  write_file(input, "just some text\n");
  make_numbered_pdf(good, 4);
  // The fakes write a real PDF to the output ($4) before printing.
  struct Case {
    std::string command, printed;
    Json expected;  // the fields the reply must hold, or a message string
  } cases[] = {
      {"extract_pages", "ERR:first\\r\\nOK:2\\r\\n", {{"pages_extracted", 2}}},
      {"extract_pages", "OK:-2\\n", {{"pages_extracted", 0}}},
      {"extract_pages", "ERR:ERR:Không được.\\n", "Không được."},
      {"remove_pages", "OK:1:3:9\\n", {{"pages_removed", 1}, {"pages_remaining", 3}}},
      {"remove_pages", "OK:1\\n", {{"pages_removed", 1}, {"pages_remaining", 0}}},
      {"remove_pages", "OK:x:+3\\n", {{"pages_removed", 0}, {"pages_remaining", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.printed);
    auto fake = fake_program(scratch, "python", "cp '" + good + "' \"$4\"; printf '" + c.printed + "'; exit 1");
    Json args = c.command == "extract_pages" ? extract_args(input, {1}, out) : remove_args(input, {1}, out);
    auto reply = invoke(c.command, args, with_python(fake));
    if (c.expected.is_string()) {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.body, c.expected.get<std::string>());
      continue;
    }
    ASSERT_TRUE(reply.ok) << reply.body;
    auto body = Json::parse(reply.body);
    for (auto& [key, value] : c.expected.items()) EXPECT_EQ(body[key], value) << key;
  }
}

}  // namespace
}  // namespace zarvo::test
