// A program ended while a tool's helper is still at work (the window closed,
// the program killed): the helper must end with it, no password may be
// left in a file, and the temporary files of the run must go.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "support/pdf_fixtures.h"
#include "support/security_fakes.h"
#include "support/test_support.h"

extern char** environ;

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// zarvo-invoke started in the background with TMPDIR set to `temp_folder`.
pid_t start_invoke(const std::vector<std::string>& args, const std::string& temp_folder) {
  std::vector<std::string> argv_strings = {ZARVO_INVOKE_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = {"TMPDIR=" + temp_folder};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("TMPDIR=", 0) != 0) env_strings.push_back(*e);
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  };
  auto argv = pointers(argv_strings), envp = pointers(env_strings);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// The helper's process number, once the stand-in helper has written it.
pid_t wait_for_pid_file(const std::string& path) {
  for (int i = 0; i < 1500; ++i) {
    std::string text = read_whole_file(path);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

// Runs zarvo-invoke with `args` (TMPDIR: the scratch folder "tmp") until the
// stand-in helper has written its number to the scratch file "helper.pid",
// then ends it with the signal. The helper must end with it. `uses_tmpdir`:
// the run keeps temporary files in TMPDIR meanwhile.
void interrupt_while_the_helper_runs(const std::vector<std::string>& args, const Scratch& scratch, int signal_number,
                                     bool uses_tmpdir) {
  pid_t invoke = start_invoke(args, scratch.path("tmp"));
  ASSERT_GT(invoke, 0);
  pid_t helper = wait_for_pid_file(scratch.path("helper.pid"));
  ASSERT_GT(helper, 0) << "the helper never started";
  EXPECT_EQ(fs::is_empty(scratch.path("tmp")), !uses_tmpdir);

  ASSERT_EQ(::kill(invoke, signal_number), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(invoke, &status, 0), invoke);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
  EXPECT_TRUE(process_ends(helper)) << "the helper outlived the program";
}

struct Interruption {
  int signal_number;
  bool cleans_up;  // SIGKILL leaves no chance to remove files; the helpers still end
};
const Interruption kInterruptions[] = {{SIGTERM, true}, {SIGINT, true}, {SIGKILL, false}};

TEST(InterruptedRun, ProtectLeavesNoHelperNoPasswordFileAndNoTemporaryFile) {
  for (const auto& interruption : kInterruptions) {
    SCOPED_TRACE(strsignal(interruption.signal_number));
    Scratch scratch;
    fs::create_directories(scratch.path("tmp"));
    fs::create_directories(scratch.path("out"));
    const std::string input = scratch.path("in.pdf"), output = scratch.path("out/locked.pdf");
    make_numbered_pdf(input, 1);
    write_file(output, "an earlier file");
    // qpdf's stand-in notes where its job comes from, starts its output and
    // then works on for a minute.
    const std::string qpdf = fake_program(scratch, "qpdf",
                                          "readlink /proc/$$/fd/3 > '" + scratch.path("job-file") + "'\n"
                                          "head -c 1000 \"$2\" > \"$3\"\n"
                                          "echo $$ > '" + scratch.path("helper.pid") + "'\nexec sleep 60");
    interrupt_while_the_helper_runs(
        {"--python=" + python_reporting_no_pikepdf(scratch), "--qpdf=" + qpdf, "protect_pdf",
         Json{{"filePath", input}, {"userPassword", "Người-dùng"}, {"ownerPassword", "Chủ"}, {"allowPrinting", true},
              {"allowCopying", true}, {"outputPath", output}}
             .dump()},
        scratch, interruption.signal_number, false);
    // The passwords never lay in a file a disk holds.
    EXPECT_EQ(read_whole_file(scratch.path("job-file")).rfind("/memfd:", 0), 0u);
    EXPECT_EQ(read_whole_file(output), "an earlier file");
    if (interruption.cleans_up) {
      EXPECT_EQ(folder_entries(scratch.path("out")), std::set<std::string>{"locked.pdf"});
      EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
    }
  }
}

TEST(InterruptedRun, HtmlToPdfLeavesNoBrowserProfileOrTemporaryFile) {
  for (const auto& interruption : kInterruptions) {
    SCOPED_TRACE(strsignal(interruption.signal_number));
    Scratch scratch;
    fs::create_directories(scratch.path("tmp"));
    fs::create_directories(scratch.path("out"));
    const std::string output = scratch.path("out/page.pdf");
    write_file(output, "an earlier file");
    const std::string browser = fake_program(scratch, "browser",
                                             "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) pdf=\"${a#*=}\";; "
                                             "esac; done\nprintf '%%PDF-1.4 half' > \"$pdf\"\n"
                                             "echo $$ > '" + scratch.path("helper.pid") + "'\nexec sleep 60");
    // The page and the browser's profile lie in TMPDIR while it runs.
    interrupt_while_the_helper_runs(
        {"--browser=" + browser, "html_to_pdf",
         Json{{"source", "<p>Xin chào</p>"}, {"isUrl", false}, {"outputPath", output}}.dump()},
        scratch, interruption.signal_number, true);
    EXPECT_EQ(read_whole_file(output), "an earlier file");
    if (interruption.cleans_up) {
      EXPECT_EQ(folder_entries(scratch.path("out")), std::set<std::string>{"page.pdf"});
      EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
    }
  }
}

TEST(InterruptedRun, SplitLeavesNoPageFileInProgress) {
  Scratch scratch;
  fs::create_directories(scratch.path("tmp"));
  const std::string input = scratch.path("in.pdf"), folder = scratch.path("pages");
  // The script runs only for a file the program cannot read itself.
  write_file(input, "just some text\n");
  // The script's stand-in starts a page file where it is told to ($6), then
  // works on for a minute.
  const std::string python = fake_program(scratch, "python",
                                          "echo part > \"$6/.in_page_1.pdf.tmp\"\n"
                                          "echo $$ > '" + scratch.path("helper.pid") + "'\nexec sleep 60");
  interrupt_while_the_helper_runs(
      {"--python=" + python, "split_pdf", Json{{"filePath", input}, {"outputDir", folder}}.dump()}, scratch, SIGTERM,
      false);
  EXPECT_TRUE(fs::is_empty(folder)) << *folder_entries(folder).begin();
}

}  // namespace
}  // namespace zarvo::test
