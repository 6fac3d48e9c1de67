/*
 * Runs the pdf_to_images command through invoke and checks both its reply and the files it leaves
 * on disk. A test writes a PDF into a Scratch folder, passes paths, format and resolution as JSON,
 * then reads Reply: body is a JSON record when ok is true and a plain message when it is false.
 * That is why the success tests assert ok before they parse the body. The images are then opened
 * with probe_image_file, which gives their kind and pixel size. The last test also passes its own
 * Settings to replace the Python program that the command starts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/image_probe.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;

// A page of the given size in points showing its text.
FixturePage sized_page(const std::string& text, double width, double height) {
  FixturePage page;
  page.text = text;
  page.media_box = {0, 0, width, height};
  return page;
}

// A Letter page and an A4 page, so each page's own size shows in its image.
std::string two_page_pdf(const Scratch& scratch, const std::string& name) {
  std::string path = scratch.path(name);
  make_pdf(path, {sized_page("Letter page", 612, 792), sized_page("A4 page", 595, 842)});
  return path;
}

// One row of the table below: format and dpi go into the command, the other fields are what must
// come out. scale is pixels per point, so at 150 dpi it is 150 / 72, because a point is 1/72 inch.
struct FormatCase {
  std::string format;
  unsigned dpi;
  std::string extension;
  std::string kind;
  std::string word;
  double scale;
};

TEST(PdfToImages, WritesRealImagesOfEachFormatAtTheGivenResolution) {
  // The second row gives the defaults: an empty format means PNG and a dpi of 0 means 150. The Jpg
  // and JPEG rows show that case is ignored and that both spellings write a .jpg file, while the
  // message repeats the given spelling in capitals.
  const FormatCase cases[] = {
      {"PNG", 72, "png", "png", "PNG", 1.0},
      {"", 0, "png", "png", "PNG", 150 / 72.0},
      {"Jpg", 150, "jpg", "jpeg", "JPG", 150 / 72.0},
      {"JPEG", 72, "jpg", "jpeg", "JPEG", 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("format '" + c.format + "' dpi " + std::to_string(c.dpi));
    Scratch scratch;
    std::string input = two_page_pdf(scratch, "report.v2.pdf");
    // Neither out nor nested is created here, so the command has to make the parent folder as
    // well.
    std::string folder = scratch.path("out/nested");
    Reply reply = invoke("pdf_to_images", {{"filePath", input}, {"outputDir", folder}, {"format", c.format}, {"dpi", c.dpi}});
    ASSERT_TRUE(reply.ok) << reply.body;
    Json result = Json::parse(reply.body);
    std::vector<std::string> expected = {folder + "/report.v2_page_1." + c.extension,
                                         folder + "/report.v2_page_2." + c.extension};
    EXPECT_EQ(result["output_paths"], Json(expected));
    EXPECT_EQ(result["page_count"], 2);
    EXPECT_EQ(result["message"], "Đã chuyển 2 trang PDF thành ảnh " + c.word + "!");
    // Nothing else in the folder: no temporary files left behind.
    EXPECT_EQ(folder_entries(folder), (std::set<std::string>{"report.v2_page_1." + c.extension,
                                                             "report.v2_page_2." + c.extension}));

    ImageProbe letter = probe_image_file(expected[0]);
    ImageProbe a4 = probe_image_file(expected[1]);
    EXPECT_EQ(letter.kind, c.kind);
    EXPECT_EQ(a4.kind, c.kind);
    // One pixel of slack allows for either way of rounding. At 150 dpi the Letter width is exactly
    // 612 * 150 / 72 = 1275, but the A4 width is 1239.58, which may become 1239 or 1240.
    EXPECT_NEAR(letter.width, 612 * c.scale, 1);
    EXPECT_NEAR(letter.height, 792 * c.scale, 1);
    EXPECT_NEAR(a4.width, 595 * c.scale, 1);
    EXPECT_NEAR(a4.height, 842 * c.scale, 1);
  }
}

TEST(PdfToImages, ReplacesImagesOfAnEarlierRun) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  std::string folder = scratch.path("images");
  fs::create_directory(folder);
  // Plain text under the name the command will write. Finding a PNG there afterwards shows that
  // the old content was replaced, and the folder listing shows that no second file was added
  // beside it.
  write_file(folder + "/doc_page_1.png", "old image");
  Reply reply = invoke("pdf_to_images", {{"filePath", input}, {"outputDir", folder}, {"format", "png"}, {"dpi", 72}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(probe_image_file(folder + "/doc_page_1.png").kind, "png");
  EXPECT_EQ(folder_entries(folder), (std::set<std::string>{"doc_page_1.png"}));
}

TEST(PdfToImages, PathsComeBackWholeWhenTheFolderNameHoldsALineBreak) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 5);
  // The line break is part of the folder name, so each returned path contains one. If paths were
  // split at line ends, the list would have the wrong length or hold cut paths.
  std::string folder = scratch.path("line\nbreak");
  Reply reply = invoke("pdf_to_images", {{"filePath", input}, {"outputDir", folder}, {"format", "png"}, {"dpi", 36}});
  ASSERT_TRUE(reply.ok) << reply.body;
  auto result = Json::parse(reply.body);
  EXPECT_EQ(result["page_count"], 5);
  ASSERT_EQ(result["output_paths"].size(), 5u);
  for (int page = 1; page <= 5; ++page) {
    std::string path = result["output_paths"][page - 1];
    EXPECT_EQ(path, folder + "/doc_page_" + std::to_string(page) + ".png");
    EXPECT_EQ(probe_image_file(path).kind, "png");
  }
}

TEST(PdfToImages, StemOfUnusualNames) {
  // Only the last dot ends the stem; a name that is only a dot and an
  // extension stays whole.
  for (std::string name : {".pdf", "noextension"}) {
    Scratch scratch;
    std::string input = scratch.path(name);
    make_numbered_pdf(input, 1);
    // The images go into the folder that already holds the input. For .pdf the expected name is
    // .pdf_page_1.png, as taking the extension away would leave nothing before _page_1.
    Reply reply = invoke("pdf_to_images",
                         {{"filePath", input}, {"outputDir", scratch.root()}, {"format", "png"}, {"dpi", 72}});
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(Json::parse(reply.body)["output_paths"][0], scratch.root() + "/" + name + "_page_1.png");
  }
}

TEST(PdfToImages, RefusesBadArgumentsBeforeCreatingTheFolder) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  // All the cases share this folder and the test never creates it, so its absence after each call
  // shows that the arguments were checked first.
  std::string folder = scratch.path("never");
  struct Case {
    std::string file, format;
    unsigned dpi;
    std::string message;
  };
  // The format is not trimmed, so "jpg " with its space is refused. 601 is the first resolution
  // above the limit, and 4000000000 fits an unsigned 32-bit number but would turn negative in a
  // signed one and slip under the limit.
  const Case cases[] = {
      {scratch.path("missing.pdf"), "png", 72, "File không tồn tại: " + scratch.path("missing.pdf")},
      {input, "gif", 72, "Định dạng phải là PNG hoặc JPG."},
      {input, "jpg ", 72, "Định dạng phải là PNG hoặc JPG."},
      {input, "png", 601, "DPI quá lớn: tối đa 600."},
      {input, "png", 4000000000u, "DPI quá lớn: tối đa 600."},
  };
  for (const auto& c : cases) {
    Reply reply = invoke("pdf_to_images", {{"filePath", c.file}, {"outputDir", folder}, {"format", c.format}, {"dpi", c.dpi}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST(PdfToImages, ReportsFailuresOfFolderAndScript) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  std::string not_pdf = scratch.path("notes.pdf");
  write_file(not_pdf, "just some text\n");
  write_file(scratch.path("plain-file"), "x");

  // plain-file is a regular file, so no folder can be made below it and the system's own error
  // text is passed on.
  Reply under_file = invoke("pdf_to_images", {{"filePath", input}, {"outputDir", scratch.path("plain-file/sub")},
                                              {"format", "png"}, {"dpi", 72}});
  EXPECT_EQ(under_file.body, "Không thể tạo thư mục: Not a directory (os error 20)");

  // The script's report of what went wrong comes back, and the new folder stays.
  std::string folder = scratch.path("made");
  Reply broken = invoke("pdf_to_images", {{"filePath", not_pdf}, {"outputDir", folder}, {"format", "png"}, {"dpi", 72}});
  ASSERT_FALSE(broken.ok);
  EXPECT_EQ(broken.body, "Lỗi khi render PDF: FileDataError: cannot open broken document");
  EXPECT_TRUE(fs::is_directory(folder));

  // Here the program cannot be started at all, which must give a different message from a script
  // that ran and failed. The output folder already exists from the step before.
  Settings no_python;
  no_python.python = scratch.path("no-such-python");
  Reply not_started = invoke("pdf_to_images", {{"filePath", input}, {"outputDir", folder}, {"format", "png"}, {"dpi", 72}},
                             no_python);
  EXPECT_EQ(not_started.body, "Không thể chạy Python: No such file or directory (os error 2)");

  Settings silent;
  silent.python = fake_program(scratch, "silent-python", "echo DONE:0");
  Reply nothing = invoke("pdf_to_images", {{"filePath", input}, {"outputDir", folder}, {"format", "png"}, {"dpi", 72}},
                         silent);
  EXPECT_EQ(nothing.body, "Không thể render bất kỳ trang nào.");
}

}  // namespace
}  // namespace zarvo::test
