#include <gtest/gtest.h>

#include <filesystem>

#include "lib/process.h"
#include "support/crafted_pdfs.h"
#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The script-path tests only mean something when the interpreter really has
// pikepdf; without it they would pass through the in-process fallbacks.
TEST(PageTools, DefaultInterpreterHasPikepdf) {
  ProcessSpec request;
  request.program = Settings{}.python;
  request.args = {"-c", "import pikepdf; print(pikepdf.__version__)"};
  auto run = run_process(request);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->err;
}

TEST(PageTools, WithoutAnInterpreterNothingElseIsTried) {
  Scratch scratch;
  const auto pdf = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(pdf, 3);
  // Only rotate runs its script first; the others run theirs when they
  // cannot read the input themselves.
  const auto input = scratch.path("notes.pdf");
  write_file(input, "just some text\n");
  const auto settings = with_python(scratch.path("no-python"));
  const std::pair<std::string, Json> calls[] = {
      {"merge_pdfs", {{"filePaths", {input, input}}, {"outputPath", out}}},
      {"split_pdf", {{"filePath", input}, {"outputDir", scratch.path("pages")}}},
      {"extract_pages", {{"filePath", input}, {"pagesToExtract", {1}}, {"outputPath", out}}},
      {"remove_pages", {{"filePath", input}, {"pagesToRemove", {1}}, {"outputPath", out}}},
      {"reorder_pages", {{"filePath", input}, {"newOrder", {3, 2, 1}}, {"outputPath", out}}},
      {"rotate_pages", {{"filePath", pdf}, {"pages", {1}}, {"degrees", 90}, {"outputPath", out}}},
  };
  for (const auto& [command, args] : calls) {
    auto reply = invoke(command, args, settings);
    EXPECT_FALSE(reply.ok) << command;
    EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)") << command;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path("pages")));  // split makes its folder first
}

TEST(PageTools, AFailedScriptRunLeavesTheUsersFileAndNoLeftovers) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(input, 3);
  make_numbered_pdf(out, 1);
  const std::string before = read_whole_file(out);
  Scratch elsewhere;
  const auto damaged = elsewhere.path("damaged.pdf"), not_pdf = elsewhere.path("notes.pdf");
  make_pages_under_other_generations_pdf(damaged, 3);
  const auto updated = elsewhere.path("updated.pdf");
  make_page_updated_under_another_generation_pdf(updated, 3);
  // Reorder runs its script only for a file it cannot read itself.
  write_file(not_pdf, "just some text\n");
  // Each fake scribbles over the file it was told to write ($4).
  struct Case {
    std::string command, fake, message;
  } cases[] = {
      {"reorder_pages", "echo half > \"$4\"; echo 'Killed' >&2; exit 137", "Lỗi sắp xếp PDF: Killed"},
      {"reorder_pages", "echo junk > \"$4\"; echo OK:3",
       "Lỗi sắp xếp PDF: Script báo thành công nhưng file PDF ghi ra bị hỏng: "},
      {"rotate_pages", ": > \"$4\"; echo OK:3:3", "Lỗi xoay PDF: Script báo thành công nhưng không ghi ra file PDF."},
      // Opens without repair and declares its three pages, but no reference
      // leads to a page.
      {"rotate_pages", "cp '" + damaged + "' \"$4\"; echo OK:3:3",
       "Lỗi xoay PDF: Script báo thành công nhưng file PDF ghi ra bị hỏng: trang 1 "},
      // An update wrote its last page again under generation 1: QPDF still
      // finds the old page, a strict reader none.
      {"rotate_pages", "cp '" + updated + "' \"$4\"; echo OK:3:3",
       "Lỗi xoay PDF: Script báo thành công nhưng file PDF ghi ra bị hỏng: trang 3 trỏ tới một đối tượng không phải "
       "trang (kiểu null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fake);
    Json args = c.command == "reorder_pages"
                    ? Json{{"filePath", not_pdf}, {"newOrder", {1, 2, 3}}, {"outputPath", out}}
                    : Json{{"filePath", input}, {"pages", Json::array()}, {"degrees", 90}, {"outputPath", out}};
    auto reply = invoke(c.command, args, with_python(fake_program(scratch, "python", c.fake)));
    EXPECT_FALSE(reply.ok);
    // A damaged file's message goes on with what a strict reader finds.
    EXPECT_TRUE(reply.body.starts_with(c.message)) << reply.body;
    EXPECT_EQ(read_whole_file(out), before);
    EXPECT_EQ(folder_entries(scratch.root()), (std::vector<std::string>{"in.pdf", "out.pdf", "python"}));
  }
}

TEST(PageTools, RunFromTheCommandLine) {
  Scratch scratch;
  const auto a = scratch.path("a.pdf"), b = scratch.path("b.pdf"), merged = scratch.path("merged.pdf");
  make_numbered_pdf(a, 2);
  make_pdf(b, {page("Last")});
  const auto without_pikepdf = "--python=" + python_without_pikepdf(scratch);

  for (const auto& prefix : std::vector<std::vector<std::string>>{{}, {without_pikepdf}}) {
    SCOPED_TRACE(prefix.empty() ? "script" : "in-process");
    auto args = prefix;
    args.insert(args.end(), {"merge_pdfs", Json{{"filePaths", {a, b}}, {"outputPath", merged}}.dump()});
    auto run = run_zarvo_invoke(args);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(Json::parse(run.out)["total_pages"], 3);
    EXPECT_EQ(pdf_page_texts(merged), (std::vector<std::string>{"Page 1", "Page 2", "Last"}));

    args = prefix;
    args.insert(args.end(), {"split_pdf", Json{{"filePath", merged}, {"outputDir", scratch.path("pages")}}.dump()});
    run = run_zarvo_invoke(args);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    auto paths = Json::parse(run.out)["output_paths"];
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(pdf_page_texts(paths[2].get<std::string>()), std::vector<std::string>{"Last"});
  }

  auto run = run_zarvo_invoke({"extract_pages", Json{{"filePath", a}, {"pagesToExtract", {7}}, {"outputPath", merged}}.dump()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(Json::parse(run.out), "Trang 7 không hợp lệ. File có 2 trang.");
}

TEST(PageTools, DamagedInputIsRepairedQuietly) {
  Scratch scratch;
  const auto damaged = scratch.path("damaged.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(damaged, 2);
  // A wrong cross-reference offset: readable, but only after recovery, which
  // QPDF would announce on standard error.
  std::string bytes = read_whole_file(damaged);
  const size_t offset = bytes.rfind("startxref\n") + 10;
  bytes.replace(offset, bytes.find('\n', offset) - offset, "12");
  write_file(damaged, bytes);

  ProcessSpec request;
  request.program = ZARVO_INVOKE_PATH;
  request.args = {"--python=" + python_without_pikepdf(scratch), "merge_pdfs",
               Json{{"filePaths", {damaged, damaged}}, {"outputPath", out}}.dump()};
  auto run = run_process(request);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->out;
  EXPECT_EQ(run->err, "");
  EXPECT_EQ(pdf_page_texts(out), (std::vector<std::string>{"Page 1", "Page 2", "Page 1", "Page 2"}));
}

}  // namespace
}  // namespace zarvo::test
