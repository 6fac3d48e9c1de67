#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/image_probe.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;

// Points the system's temporary folder at a scratch folder for one test, so
// the test sees every folder a command makes there.
class TempRootScope {
 public:
  explicit TempRootScope(const std::string& root) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", root.c_str(), 1);
  }
  ~TempRootScope() {
    if (old_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// A page of the given size in points showing its text.
FixturePage sized_page(const std::string& text, double width, double height) {
  FixturePage page;
  page.text = text;
  page.media_box = {0, 0, width, height};
  return page;
}

bool is_empty_folder(const std::string& folder) { return fs::is_empty(folder); }

TEST(PageThumbnails, RendersEveryPageAtTheRequestedWidth) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  // Letter, A4 and a landscape page: the height follows each page's shape.
  make_pdf(input, {sized_page("One", 612, 792), sized_page("Two", 595, 842), sized_page("Three", 842, 595)});
  std::string temp_root = scratch.path("tmp");
  fs::create_directory(temp_root);
  TempRootScope scope(temp_root);

  struct Case {
    std::optional<Json> width;  // no key at all when empty
    int expected;
  };
  const Case cases[] = {{std::nullopt, 200}, {Json(nullptr), 200}, {Json(600), 600}, {Json(800), 800}};
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + (c.width ? c.width->dump() : "absent"));
    Json args = {{"filePath", input}};
    if (c.width) args["thumbnailWidth"] = *c.width;
    Reply reply = invoke("generate_page_thumbnails", args);
    ASSERT_TRUE(reply.ok) << reply.body;
    Json thumbnails = Json::parse(reply.body);
    ASSERT_EQ(thumbnails.size(), 3u);
    const double shapes[] = {792.0 / 612, 842.0 / 595, 595.0 / 842};
    for (int i = 0; i < 3; ++i) {
      const Json& t = thumbnails[i];
      EXPECT_EQ(t["page"], i + 1);
      EXPECT_EQ(t["width"], c.expected);
      EXPECT_NEAR(t["height"].get<double>(), c.expected * shapes[i], 1.0);
      ImageProbe image = probe_image(decode_base64(t["base64"].get<std::string>()));
      EXPECT_EQ(image.kind, "png");
      EXPECT_EQ(image.width, t["width"]);
      EXPECT_EQ(image.height, t["height"]);
    }
    EXPECT_TRUE(is_empty_folder(temp_root));
  }
}

TEST(PageThumbnails, ReadsScriptLinesByTheirFields) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  // Only the first three colons separate fields: the path keeps its own.
  fs::create_directory(scratch.path("a:b"));
  std::string image = scratch.path("a:b/page.png");
  write_file(image, "PNGDATA");
  std::string missing = scratch.path("gone.png");
  Settings fake;
  fake.python = fake_program(scratch, "python",
                             "printf '%s\\n' '1:120:170:" + image + "' '2:abc:+7:" + missing +
                                 "' 'x:1:2' '' '+0:4294967296:0:" + image + "' 'DONE:3'");
  Reply reply = invoke("generate_page_thumbnails", {{"filePath", input}}, fake);
  ASSERT_TRUE(reply.ok) << reply.body;
  Json expected = Json::array({
      {{"page", 1}, {"base64", "UE5HREFUQQ=="}, {"width", 120}, {"height", 170}},
      {{"page", 2}, {"base64", ""}, {"width", 200}, {"height", 7}},
      {{"page", 0}, {"base64", "UE5HREFUQQ=="}, {"width", 200}, {"height", 0}},
  });
  EXPECT_EQ(Json::parse(reply.body), expected);
}

TEST(PageThumbnails, UsesAPrivateFolderRemovedInEveryCase) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  std::string temp_root = scratch.path("tmp");
  fs::create_directory(temp_root);
  TempRootScope scope(temp_root);

  // The fake records the folder it was given and how it was protected.
  std::string seen = scratch.path("seen");
  Settings recording;
  recording.python = fake_program(scratch, "python", "stat -c '%a' \"$4\" > " + seen + "; exit 1");
  Reply failed = invoke("generate_page_thumbnails", {{"filePath", input}}, recording);
  EXPECT_EQ(failed.body, "Lỗi render thumbnail: ");
  EXPECT_EQ(read_whole_file(seen), "700\n");
  EXPECT_TRUE(is_empty_folder(temp_root));

  Settings no_python;
  no_python.python = scratch.path("no-such-python");
  Reply not_started = invoke("generate_page_thumbnails", {{"filePath", input}}, no_python);
  EXPECT_EQ(not_started.body, "Không thể chạy Python: No such file or directory (os error 2)");
  EXPECT_TRUE(is_empty_folder(temp_root));
}

TEST(PageThumbnails, ReportsBadInput) {
  Scratch scratch;
  std::string temp_root = scratch.path("tmp");
  fs::create_directory(temp_root);
  TempRootScope scope(temp_root);
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);

  std::string missing = scratch.path("missing.pdf");
  EXPECT_EQ(invoke("generate_page_thumbnails", {{"filePath", missing}}).body, "File không tồn tại: " + missing);
  EXPECT_EQ(invoke("generate_page_thumbnails", {{"filePath", input}, {"thumbnailWidth", 2001}}).body,
            "Chiều rộng thumbnail quá lớn: tối đa 2000 pixel.");

  // The script's one-line report of what went wrong, not a traceback.
  std::string not_pdf = scratch.path("notes.pdf");
  write_file(not_pdf, "just some text\n");
  Reply broken = invoke("generate_page_thumbnails", {{"filePath", not_pdf}});
  ASSERT_FALSE(broken.ok);
  std::string prefix = "Lỗi render thumbnail: ";
  EXPECT_EQ(broken.body, prefix + "FileDataError: cannot open broken document");
  EXPECT_TRUE(is_empty_folder(temp_root));

  Settings silent;
  silent.python = fake_program(scratch, "python", "echo DONE:0");
  EXPECT_EQ(invoke("generate_page_thumbnails", {{"filePath", input}}, silent).body,
            "Không thể tạo thumbnail cho file PDF này.");
}

}  // namespace
}  // namespace zarvo::test
