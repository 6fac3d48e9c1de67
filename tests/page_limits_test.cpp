#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/crafted_pdfs.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

struct PageCommand {
  std::string name;
  Json args;
};

std::vector<PageCommand> commands_reading(const std::string& input, const Scratch& scratch) {
  return {
      {"generate_page_thumbnails", {{"filePath", input}}},
      {"pdf_to_images", {{"filePath", input}, {"outputDir", scratch.path("images")}, {"format", "png"}, {"dpi", 72}}},
      {"compare_pdf", {{"fileA", input}, {"fileB", input}}},
  };
}

// A page that would take minutes to draw or read ends the run at the limit,
// named by its number, and no helper is left running.
TEST(PageLimits, APageOverTheTimeLimitEndsTheRunNamingThePage) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf");
  make_plain_then_slow_pdf(input);
  Settings settings;
  settings.page_time_limit = std::chrono::seconds(2);
  for (const auto& command : commands_reading(input, scratch)) {
    SCOPED_TRACE(command.name);
    auto start = std::chrono::steady_clock::now();
    Reply reply = invoke(command.name, command.args, settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "Trang 2 không vẽ hay đọc xong trong 2 giây (giới hạn cho mỗi trang), đã dừng.");
  }
}

TEST(PageLimits, APageNeedingMoreMemoryThanAHelperMayHaveIsNamed) {
  Scratch scratch;
  const auto input = scratch.path("tall.pdf");
  // 2000 pixels wide, a page 72 times taller than wide: about 860 MB of pixels.
  FixturePage small, tall;
  small.text = "one";
  tall.text = "two";
  tall.media_box = {0, 0, 200, 14400};
  make_pdf(input, {small, tall});
  Settings settings;
  settings.helper_memory_limit = std::uint64_t{400} << 20;
  // The whole document, and the page alone as the screens ask for it (from a
  // helper that stays; the next page then gets a fresh one).
  for (Json args : {Json{{"filePath", input}, {"thumbnailWidth", 2000}},
                    Json{{"filePath", input}, {"thumbnailWidth", 2000}, {"firstPage", 2}, {"lastPage", 2}}}) {
    SCOPED_TRACE(args.dump());
    Reply reply = invoke("generate_page_thumbnails", args, settings);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body.rfind("Lỗi render thumbnail: MemoryError: Trang 2 cần nhiều bộ nhớ hơn giới hạn 400 MB", 0), 0u)
        << reply.body;
  }
  Json first = {{"filePath", input}, {"thumbnailWidth", 2000}, {"firstPage", 1}, {"lastPage", 1}};
  EXPECT_TRUE(invoke("generate_page_thumbnails", first, settings).ok);
}

}  // namespace
}  // namespace zarvo::test
