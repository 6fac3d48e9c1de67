// Tools writing over their input on a disk that fills up halfway through the
// write: the run must fail with a message, leave the input exactly as it was
// and leave no temporary file behind. The disk is a small tmpfs mounted in a
// mount namespace of this test program's own (the test command runs as
// root), so nothing outside the program sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <set>

#include "support/crafted_pdfs.h"
#include "support/image_fixtures.h"
#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/security_fakes.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;

// Before any test (and any thread): mounts made from here on stay private
// to this program.
class PrivateMounts : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "a mount namespace of its own: " << os_error_text(errno);
    ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
        << "private mounts: " << os_error_text(errno);
  }
};
testing::Environment* const private_mounts = testing::AddGlobalTestEnvironment(new PrivateMounts);

constexpr size_t kBulk = 96 * 1024;  // the part of each input no writer can shrink

// A tmpfs of 256 KiB at `folder`, gone with the test.
class SmallDisk {
 public:
  explicit SmallDisk(std::string folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& folder() const { return folder_; }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Fills the disk up to `spare` free bytes.
  void fill(size_t spare = 32 * 1024) {
    const std::string filler = path("filler");
    fs::remove(filler);
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(::ftruncate(fd, size > static_cast<off_t>(spare) ? size - static_cast<off_t>(spare) : 0), 0);
    ::close(fd);
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// A PNG of random pixels, which no compression makes small.
void make_noise_png(const std::string& path) {
  PngPicture png;
  png.width = png.height = 200;
  png.color_type = 2;
  std::mt19937 random(3);
  png.samples.resize(200 * 200 * 3);
  for (auto& sample : png.samples) sample = static_cast<std::uint16_t>(random() & 255);
  write_png(path, png);
}

TEST(FullDisk, ToolsWritingOverTheirInputFailAndKeepIt) {
  Scratch scratch;
  SmallDisk disk(scratch.path("disk"));
  ASSERT_TRUE(disk.mounted()) << "cannot mount a tmpfs: " << os_error_text(errno);
  const std::string input = disk.path("doc.pdf");
  const std::string noise = scratch.path("noise.png"), large_pdf = scratch.path("large.pdf");
  make_noise_png(noise);
  make_bulky_pdf(large_pdf, 1, kBulk);
  const std::string browser = fake_program(scratch, "browser",
                                           "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) pdf=\"${a#*=}\";; "
                                           "esac; done\ncp '" + large_pdf + "' \"$pdf\"\nexit 0");
  Scratch helpers;  // the two stand-in interpreters share a name
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  const Settings via_qpdf = with_python(python_reporting_no_pikepdf(helpers));
  Settings with_browser;
  with_browser.browsers = {browser};

  struct Case {
    std::string command;
    Json args;
    Settings settings;
    std::string password = "";  // of the input
  } cases[] = {
      {"compress_pdf", {{"filePath", input}, {"outputPath", input}}, in_process},
      {"repair_pdf", {{"filePath", input}, {"outputPath", input}}, in_process},
      {"crop_pdf", {{"filePath", input}, {"outputPath", input}, {"crop", {0, 0, 0.5, 0.5}}, {"applyTo", "all"}},
       in_process},
      {"convert_to_pdfa",
       {{"filePath", input}, {"outputPath", input}, {"level", {{"part", 1}, {"conformance", "B"}}}}, in_process},
      {"images_to_pdf", {{"imagePaths", {noise}}, {"outputPath", input}}, in_process},
      {"merge_pdfs", {{"filePaths", {input, input}}, {"outputPath", input}}, in_process},
      {"merge_pdfs", {{"filePaths", {input, input}}, {"outputPath", input}}, Settings{}},
      {"remove_pages", {{"filePath", input}, {"pagesToRemove", {3}}, {"outputPath", input}}, in_process},
      {"add_page_numbers",
       {{"filePath", input}, {"position", "bottom-center"}, {"formatStr", "{n}"}, {"fontSize", 10},
        {"startNumber", 1}, {"outputPath", input}},
       in_process},
      {"rotate_pages", {{"filePath", input}, {"pages", Json::array()}, {"degrees", 90}, {"outputPath", input}},
       Settings{}},
      {"protect_pdf",
       {{"filePath", input}, {"userPassword", "u"}, {"ownerPassword", "o"}, {"allowPrinting", true},
        {"allowCopying", true}, {"outputPath", input}},
       via_qpdf},
      {"protect_pdf",
       {{"filePath", input}, {"userPassword", "u"}, {"ownerPassword", "o"}, {"allowPrinting", true},
        {"allowCopying", true}, {"outputPath", input}},
       Settings{}},
      {"unlock_pdf", {{"filePath", input}, {"password", "u"}, {"outputPath", input}}, via_qpdf, "u"},
      {"html_to_pdf", {{"source", "https://example.test/"}, {"isUrl", true}, {"outputPath", input}}, with_browser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " with " + c.settings.python);
    fs::remove(disk.path("filler"));
    make_bulky_pdf(input, 3, kBulk, c.password);
    const std::string before = read_whole_file(input);
    disk.fill();

    auto reply = invoke(c.command, c.args, c.settings);
    EXPECT_FALSE(reply.ok) << reply.body;
    EXPECT_EQ(read_whole_file(input), before) << "the input changed";
    EXPECT_EQ(folder_entries(disk.folder()), (std::set<std::string>{"doc.pdf", "filler"})) << "a temporary file stayed";
    // The password tools' helpers end "successfully" with a file cut short: still the write's fault.
    const bool names_the_write = c.settings.python == in_process.python
                                     ? c.command != "merge_pdfs"
                                     : c.command == "protect_pdf" || c.command == "unlock_pdf";
    if (names_the_write) {
      EXPECT_NE(reply.body.find("No space left on device (os error 28)"), std::string::npos) << reply.body;
    }
    EXPECT_EQ(reply.body.find("/proc/"), std::string::npos) << reply.body;
  }
}

TEST(FullDisk, FilePerPageToolsReplaceNoOldFileUnlessAllNewOnesFit) {
  Scratch scratch;
  SmallDisk disk(scratch.path("disk"));
  ASSERT_TRUE(disk.mounted()) << "cannot mount a tmpfs: " << os_error_text(errno);
  const std::string input = scratch.path("doc.pdf"), folder = disk.path("pages");
  // A small first page and a second one that needs more room than is left:
  // the run fails after its first file was written.
  // (random pixels: its PDF page and its image alike).
  make_numbered_pdf(scratch.path("small.pdf"), 1);
  make_noise_png(scratch.path("noise.png"));
  ASSERT_TRUE(invoke("images_to_pdf", {{"imagePaths", {scratch.path("noise.png")}}, {"outputPath", scratch.path("noise.pdf")}}).ok);
  ASSERT_TRUE(invoke("merge_pdfs", {{"filePaths", {scratch.path("small.pdf"), scratch.path("noise.pdf")}},
                                    {"outputPath", input}})
                  .ok);
  const std::string python_failing = "/bin/false";
  struct Case {
    std::string command;
    Json args;
    std::string python;
    std::string extension;
  } cases[] = {
      // The script runs out of room, then the program's own split does.
      {"split_pdf", {{"filePath", input}, {"outputDir", folder}}, ZARVO_PYTHON, "pdf"},
      // Only the program's own split runs.
      {"split_pdf", {{"filePath", input}, {"outputDir", folder}}, python_failing, "pdf"},
      {"pdf_to_images", {{"filePath", input}, {"outputDir", folder}, {"format", "png"}, {"dpi", 150}}, ZARVO_PYTHON,
       "png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " with " + c.python);
    fs::remove(disk.path("filler"));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Files of the names the run writes, from an earlier run: small, so
    // each new one needs more room than its old one frees.
    std::set<std::string> names;
    for (int page = 1; page <= 2; ++page) {
      const std::string name = "doc_page_" + std::to_string(page) + "." + c.extension;
      write_file(folder + "/" + name, "old page " + std::to_string(page));
      names.insert(name);
    }
    disk.fill(kBulk / 2);

    auto reply = invoke(c.command, c.args, with_python(c.python));
    EXPECT_FALSE(reply.ok) << reply.body;
    EXPECT_NE(reply.body.find("No space left on device"), std::string::npos) << reply.body;
    for (int page = 1; page <= 2; ++page)
      EXPECT_EQ(read_whole_file(folder + "/doc_page_" + std::to_string(page) + "." + c.extension),
                "old page " + std::to_string(page));
    EXPECT_EQ(folder_entries(folder), names) << "a new or temporary file stayed";
  }
}

}  // namespace
}  // namespace zarvo::test
