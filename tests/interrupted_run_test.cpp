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

#include "support/crafted_pdfs.h"
#include "support/pdf_fixtures.h"
#include "support/security_fakes.h"
#include "support/test_support.h"

extern char** environ;

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// zarvo-invoke started in the background with TMPDIR set to `temp_folder`
// (and the further variables `extra_env`, "NAME=VALUE").
pid_t start_invoke(const std::vector<std::string>& args, const std::string& temp_folder,
                   const std::vector<std::string>& extra_env = {}) {
  std::vector<std::string> argv_strings = {ZARVO_INVOKE_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<std::string> env_strings = {"TMPDIR=" + temp_folder};
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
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

// Runs zarvo-invoke to its end; its wait status.
int run_invoke(const std::vector<std::string>& args, const std::string& temp_folder,
               const std::vector<std::string>& extra_env = {}) {
  pid_t pid = start_invoke(args, temp_folder, extra_env);
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return status;
}

// The names in a folder that a run's private folders have.
std::set<std::string> private_folders_in(const std::string& folder) {
  std::set<std::string> found;
  for (const auto& name : folder_entries(folder))
    if (name.rfind(".zarvo-", 0) == 0) found.insert(name);
  return found;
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
    // A page tree the library refuses to walk, so that the helpers take over.
    make_looping_page_tree_pdf(input);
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
    } else {
      // Killed: the profile and the half-written page stay behind until the
      // next start of the program, and the next run that writes there.
      EXPECT_FALSE(fs::is_empty(scratch.path("tmp")));
      EXPECT_EQ(private_folders_in(scratch.path("out")).size(), 1u);
      make_numbered_pdf(scratch.path("in.pdf"), 2);
      EXPECT_EQ(run_invoke({"split_pdf", Json{{"filePath", scratch.path("in.pdf")}, {"outputDir", scratch.path("out")}}.dump()},
                           scratch.path("tmp")),
                0);
      EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
      EXPECT_EQ(folder_entries(scratch.path("out")), (std::set<std::string>{"page.pdf", "in_page_1.pdf", "in_page_2.pdf"}));
    }
  }
}

TEST(InterruptedRun, AMoveKilledHalfwayIsUndoneByTheNextRunInThatFolder) {
  Scratch scratch;
  fs::create_directories(scratch.path("tmp"));
  const std::string input = scratch.path("in.pdf"), folder = scratch.path("pages");
  auto split = [&](const std::string& file, const Json& ranges, const std::vector<std::string>& env = {}) {
    Json args{{"filePath", file}, {"outputDir", folder}};
    if (!ranges.is_null()) args["ranges"] = ranges;
    return run_invoke({"split_pdf", args.dump()}, scratch.path("tmp"), env);
  };
  // The old set: pages 2 and 3.
  make_pdf(input, {{"Old one"}, {"Old two"}, {"Old three"}});
  ASSERT_EQ(split(input, Json::array({Json::array({2, 2}), Json::array({3, 3})})), 0);
  // A private folder in use by a running program (this one) stays throughout.
  auto in_use = PrivateDir::create_in(folder);
  ASSERT_TRUE(in_use) << in_use.error();
  // A new split of every page, killed once two files are in place: page 1
  // where none stood, page 2 swapped for the old one, page 3 not yet moved.
  make_pdf(input, {{"New one"}, {"New two"}, {"New three"}});
  const int killed = split(input, nullptr, {"LD_PRELOAD=" KILL_MID_MOVE_PATH, "ZARVO_KILL_AFTER_RENAMES=2"});
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_2.pdf"), std::vector<std::string>{"New two"});
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_3.pdf"), std::vector<std::string>{"Old three"});
  ASSERT_EQ(private_folders_in(folder).size(), 2u);

  // The next run that writes into the folder puts the old set back first.
  make_pdf(scratch.path("other.pdf"), {{"Other"}});
  ASSERT_EQ(split(scratch.path("other.pdf"), nullptr), 0);
  auto entries = folder_entries(folder);
  std::erase_if(entries, [](const std::string& name) { return name.rfind(".zarvo-", 0) == 0; });
  EXPECT_EQ(entries, (std::set<std::string>{"in_page_2.pdf", "in_page_3.pdf", "other_page_1.pdf"}));
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_2.pdf"), std::vector<std::string>{"Old two"});
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_3.pdf"), std::vector<std::string>{"Old three"});
  EXPECT_EQ(private_folders_in(folder).size(), 1u) << "the folder in use was taken";
}

TEST(InterruptedRun, OnlyAbandonedTemporaryFoldersOfThisUserGoAtStart) {
  Scratch scratch;
  const std::string tmp = scratch.path("tmp");
  fs::create_directories(tmp);
  auto folder = [&](const std::string& name, fs::perms mode = fs::perms::owner_all) {
    fs::create_directory(tmp + "/" + name);
    write_file(tmp + "/" + name + "/page-1.png", "partial");
    fs::permissions(tmp + "/" + name, mode);
    return tmp + "/" + name;
  };
  folder("zarvo-thumbs-a1B2c3D4e5F6");
  folder("zarvo-browser-Z9y8X7w6V5u4");
  // Not of this program's making or not this user's: left alone.
  const std::string others = folder("zarvo-thumbs-Q1w2E3r4T5y6");
  ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  folder("zarvo-thumbs-k1L2m3N4o5P6", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  folder("zarvo-thumbs-short");
  folder("zarvo-e2e-a1B2c3D4e5F6");
  // One in use by a running program (this one).
  const char* was = std::getenv("TMPDIR");
  const std::string old_tmpdir = was ? was : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  auto in_use = TempDir::create("zarvo-thumbs-");
  if (was) ::setenv("TMPDIR", old_tmpdir.c_str(), 1);
  else ::unsetenv("TMPDIR");
  ASSERT_TRUE(in_use) << in_use.error();

  make_numbered_pdf(scratch.path("in.pdf"), 1);
  ASSERT_EQ(run_invoke({"get_page_count", Json{{"filePath", scratch.path("in.pdf")}}.dump()}, tmp), 0);
  EXPECT_EQ(folder_entries(tmp),
            (std::set<std::string>{"zarvo-thumbs-Q1w2E3r4T5y6", "zarvo-thumbs-k1L2m3N4o5P6", "zarvo-thumbs-short",
                                   "zarvo-e2e-a1B2c3D4e5F6", fs::path(in_use->path()).filename().string()}));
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
