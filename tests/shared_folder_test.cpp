// Outputs written into a folder that every user may change (mode 0777
// without the sticky bit, as shared and network folders often are) while
// another user, `nobody`, swaps every new entry there for a link to one of
// the running user's files or folders. The tools must write only into files
// they made and still hold: the user's other files stay untouched and the
// output is a regular file with the tool's result. The test command runs as
// root, which may act as `nobody`.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "support/image_probe.h"
#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

extern char** environ;

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;

// As `nobody`, renames every new entry of `shared` (but those in `keep`) out
// of the way and puts a link in its place: to `victim_file` for a file, to
// `victim_folder` for a folder. Runs until it is killed.
constexpr const char* kSwapper = R"(
import os, sys, time
shared, victim_file, victim_folder, ready = sys.argv[1:5]
keep = set(sys.argv[5:])
open(ready, "w").close()
os.setgroups([])
os.setgid(65534)
os.setuid(65534)
done = set()
while True:
    try:
        entries = list(os.scandir(shared))
    except OSError:
        entries = []
    for entry in entries:
        name = entry.name
        if name in keep or name in done or name.startswith("moved-"):
            continue
        try:
            folder = entry.is_dir(follow_symlinks=False)
            if entry.is_symlink():
                continue
            os.rename(os.path.join(shared, name), os.path.join(shared, "moved-" + name))
            os.symlink(victim_folder if folder else victim_file, os.path.join(shared, name))
            done.add(name)
        except OSError:
            pass
    time.sleep(0.0002)
)";

class Swapper {
 public:
  Swapper(const Scratch& scratch, const std::string& shared, const std::vector<std::string>& keep)
      : ready_(scratch.path("swapper-ready")) {
    fs::remove(ready_);
    std::vector<std::string> args = {ZARVO_PYTHON, "-c", kSwapper, shared, scratch.path("victim.pdf"),
                                     scratch.path("victim-folder"), ready_};
    args.insert(args.end(), keep.begin(), keep.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    for (int i = 0; i < 500 && pid_ > 0 && !fs::exists(ready_); ++i) ::usleep(10000);
  }
  ~Swapper() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0 && fs::exists(ready_); }

 private:
  std::string ready_;
  pid_t pid_ = -1;
};

TEST(SharedFolder, AnotherUserSwappingNewEntriesForLinksRedirectsNoWrite) {
  Scratch scratch;
  // `nobody` must reach the shared folder: through the scratch folder.
  ASSERT_EQ(::chmod(scratch.root().c_str(), 0755), 0);
  const std::string shared = scratch.path("shared"), input = scratch.path("in.pdf");
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  fs::create_directory(scratch.path("victim-folder"));
  make_numbered_pdf(input, 3);
  make_numbered_pdf(scratch.path("victim.pdf"), 1);
  const std::string victim = read_whole_file(scratch.path("victim.pdf"));

  const std::string out = shared + "/out.pdf";
  const std::string printed = scratch.path("printed.pdf");
  make_numbered_pdf(printed, 1);
  Settings with_browser;
  with_browser.browsers = {fake_program(scratch, "browser",
                                        "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) pdf=\"${a#*=}\";; "
                                        "esac; done\nsleep 0.3\ncp '" + printed + "' \"$pdf\"")};
  Settings in_process = with_python(python_without_pikepdf(scratch));
  struct Case {
    std::string command;
    Json args;
    Settings settings;
    std::vector<std::string> outputs;  // names in the shared folder
  } cases[] = {
      {"extract_pages", {{"filePath", input}, {"pagesToExtract", {2}}, {"outputPath", out}}, {}, {"out.pdf"}},
      {"compress_pdf", {{"filePath", input}, {"outputPath", out}}, in_process, {"out.pdf"}},
      {"protect_pdf",
       {{"filePath", input}, {"userPassword", ""}, {"ownerPassword", "o"}, {"allowPrinting", true},
        {"allowCopying", true}, {"outputPath", out}},
       {}, {"out.pdf"}},
      {"html_to_pdf", {{"source", "https://example.test/"}, {"isUrl", true}, {"outputPath", out}}, with_browser,
       {"out.pdf"}},
      {"split_pdf", {{"filePath", input}, {"outputDir", shared}}, {},
       {"in_page_1.pdf", "in_page_2.pdf", "in_page_3.pdf"}},
      {"split_pdf", {{"filePath", input}, {"outputDir", shared}}, in_process,
       {"in_page_1.pdf", "in_page_2.pdf", "in_page_3.pdf"}},
      {"pdf_to_images", {{"filePath", input}, {"outputDir", shared}, {"format", "png"}, {"dpi", 20}}, {},
       {"in_page_1.png", "in_page_2.png", "in_page_3.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " with " + c.settings.python);
    for (const auto& entry : fs::directory_iterator(shared)) fs::remove_all(entry.path());
    Reply reply;
    {
      Swapper swapper(scratch, shared, c.outputs);
      ASSERT_TRUE(swapper.running());
      reply = invoke(c.command, c.args, c.settings);
    }
    ASSERT_TRUE(reply.ok) << reply.body;
    // The swap did happen (a helper runs long enough for it to be seen).
    if (c.command != "compress_pdf") {
      auto entries = folder_entries(shared);
      EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const std::string& name) {
        return name.rfind("moved-", 0) == 0;
      }));
    }
    EXPECT_EQ(read_whole_file(scratch.path("victim.pdf")), victim) << "a link was followed";
    EXPECT_TRUE(fs::is_empty(scratch.path("victim-folder"))) << "a link was followed";
    for (size_t i = 0; i < c.outputs.size(); ++i) {
      const std::string path = shared + "/" + c.outputs[i];
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << path;
      if (c.command == "pdf_to_images") {
        EXPECT_EQ(probe_image_file(path).kind, "png") << path;
      } else if (c.command == "split_pdf") {
        EXPECT_EQ(pdf_page_texts(path), std::vector<std::string>{"Page " + std::to_string(i + 1)});
      } else {
        EXPECT_EQ(pdf_page_count(path, c.command == "protect_pdf" ? "o" : ""),
                  c.command == "extract_pages" || c.command == "html_to_pdf" ? 1 : 3);
      }
    }
  }
}

}  // namespace
}  // namespace zarvo::test
