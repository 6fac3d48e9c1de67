// A program ended while a tool's helper is still at work (the window closed,
// the program killed): the helper must end with it, no password may be
// left in a file, and the temporary files of the run must go, at once or
// with a later run; but only what the program can prove it made.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/page_tool_fixtures.h"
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
    // A file the library cannot read, so that the helpers take over.
    write_file(input, "no PDF at all");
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
  make_pdf(input, {page("Old one"), page("Old two"), page("Old three")});
  ASSERT_EQ(split(input, Json::array({Json::array({2, 2}), Json::array({3, 3})})), 0);
  // A private folder in use by a running program (this one) stays throughout.
  auto in_use = PrivateDir::create_in(folder);
  ASSERT_TRUE(in_use) << in_use.error();
  // A new split of every page, killed once two files are in place: page 1
  // where none stood, page 2 swapped for the old one, page 3 not yet moved.
  make_pdf(input, {page("New one"), page("New two"), page("New three")});
  const int killed = split(input, nullptr, {"LD_PRELOAD=" KILL_MID_MOVE_PATH, "ZARVO_KILL_AFTER_RENAMES=2"});
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_2.pdf"), std::vector<std::string>{"New two"});
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_3.pdf"), std::vector<std::string>{"Old three"});
  ASSERT_EQ(private_folders_in(folder).size(), 2u);

  // The next run that writes into the folder puts the old set back first.
  make_pdf(scratch.path("other.pdf"), {page("Other")});
  ASSERT_EQ(split(scratch.path("other.pdf"), nullptr), 0);
  auto entries = folder_entries(folder);
  std::erase_if(entries, [](const std::string& name) { return name.rfind(".zarvo-", 0) == 0; });
  EXPECT_EQ(entries, (std::set<std::string>{"in_page_2.pdf", "in_page_3.pdf", "other_page_1.pdf"}));
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_2.pdf"), std::vector<std::string>{"Old two"});
  EXPECT_EQ(pdf_page_texts(folder + "/in_page_3.pdf"), std::vector<std::string>{"Old three"});
  EXPECT_EQ(private_folders_in(folder).size(), 1u) << "the folder in use was taken";
}

// A folder of the program that a run left behind (killed before it could
// remove it), made in a child process that ends at once: a helper's working
// folder in `where` as TMPDIR (a page image and a profile folder in it), or
// else a private folder in `where` with a half-written output. Its path.
std::string abandoned_folder(const std::string& where, bool temporary) {
  const auto before = folder_entries(where);
  pid_t child = ::fork();
  if (child == 0) {
    if (temporary) {
      ::setenv("TMPDIR", where.c_str(), 1);
      auto made = TempDir::create("zarvo-thumbs-");
      if (!made) ::_exit(1);
      write_file(made->file("page-1.png"), "partial");
      fs::create_directories(made->file("Default/Cache"));
      write_file(made->file("Default/Cache/data"), "cached");
      ::_exit(0);  // no clean-up at all, as after SIGKILL
    }
    auto made = PrivateDir::create_in(where);
    if (!made) ::_exit(1);
    auto file = made->create_file("half.pdf");
    if (!file) ::_exit(1);
    ::close(*file);
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  std::set<std::string> made;
  for (const auto& name : folder_entries(where))
    if (!before.count(name)) made.insert(name);
  if (status != 0 || made.size() != 1) throw std::runtime_error("no abandoned folder was made");
  return where + "/" + *made.begin();
}

// A private folder of the user's own, named like one of the program's.
void user_folder(const std::string& path) {
  fs::create_directory(path);
  write_file(path + "/notes.txt", "ghi chú");
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
}

TEST(InterruptedRun, OnlyAbandonedFoldersOfThisProgramGoAtStart) {
  Scratch scratch;
  const std::string tmp = scratch.path("tmp");
  fs::create_directories(tmp);
  const std::string abandoned = abandoned_folder(tmp, true);
  // Made by the program, but with what no run of it put there: a file of
  // another user stays, and the folder with it.
  const std::string holding_foreign = abandoned_folder(tmp, true);
  write_file(holding_foreign + "/Default/theirs", "not ours");
  ASSERT_EQ(::chown((holding_foreign + "/Default/theirs").c_str(), 65534, 65534), 0);
  // A link inside goes; what it points to stays.
  write_file(scratch.path("linked.txt"), "kept");
  fs::create_symlink(scratch.path("linked.txt"), abandoned + "/Default/link");
  // Not of this program's making, or not this user's, or not private: left alone.
  const std::string others = abandoned_folder(tmp, true);
  ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
  const std::string widened = abandoned_folder(tmp, true);
  fs::permissions(widened, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  // A copy of a folder of the program is the user's: its mark names another folder.
  const std::string copy = tmp + "/zarvo-thumbs-C0pyC0pyC0py";
  ASSERT_EQ(run_tool("/bin/cp", {"-a", widened, copy}).exit_code, 0);
  fs::permissions(copy, fs::perms::owner_all, fs::perm_options::replace);
  user_folder(tmp + "/zarvo-thumbs-a1B2c3D4e5F6");
  user_folder(tmp + "/zarvo-notes-December2026");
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
  auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
  EXPECT_EQ(folder_entries(tmp),
            (std::set<std::string>{name(holding_foreign), name(others), name(widened), name(copy),
                                   "zarvo-thumbs-a1B2c3D4e5F6", "zarvo-notes-December2026", name(in_use->path())}));
  EXPECT_EQ(folder_entries(holding_foreign + "/Default"), std::set<std::string>{"theirs"});
  EXPECT_FALSE(fs::exists(holding_foreign + "/page-1.png"));
  EXPECT_EQ(read_whole_file(scratch.path("linked.txt")), "kept");
  for (const auto& left : {others, widened, copy}) EXPECT_TRUE(fs::exists(left + "/Default/Cache/data")) << left;
  for (const char* mine : {"zarvo-thumbs-a1B2c3D4e5F6", "zarvo-notes-December2026"})
    EXPECT_EQ(read_whole_file(tmp + "/" + mine + "/notes.txt"), "ghi chú");
}

// Every command clears what killed runs left in the temporary folder, and
// a command writing into a folder clears what they left there; the user's
// own folders named like the program's stay whole through all of them.
TEST(InterruptedRun, UserFoldersNamedLikeTheProgramsSurviveEveryCommand) {
  Scratch scratch;
  const std::string tmp = scratch.path("tmp"), out = scratch.path("out"), input = scratch.path("in.pdf");
  fs::create_directories(tmp);
  fs::create_directories(out);
  make_numbered_pdf(input, 2);
  const std::vector<std::string> users = {tmp + "/zarvo-notes-December2026", tmp + "/zarvo-thumbs-a1B2c3D4e5F6",
                                          out + "/.zarvo-settings", out + "/.zarvo-a1B2c3D4"};
  for (const auto& path : users) user_folder(path);
  const std::string left_in_tmp = abandoned_folder(tmp, true), left_in_out = abandoned_folder(out, false);
  // A folder of the program holding what no run of it puts there (a folder):
  // its half-written file goes, the rest stays, and the folder with it.
  const std::string holding_more = abandoned_folder(out, false);
  user_folder(holding_more + "/kept");
  const std::string printed = scratch.path("printed.pdf");
  make_numbered_pdf(printed, 1);
  const std::string browser = fake_program(scratch, "browser",
                                           "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) pdf=\"${a#*=}\";; "
                                           "esac; done\ncp '" + printed + "' \"$pdf\"");
  const std::vector<std::vector<std::string>> commands = {
      {"get_home_dir", "{}"},
      {"compress_pdf", Json{{"filePath", input}, {"outputPath", out + "/small.pdf"}}.dump()},
      {"split_pdf", Json{{"filePath", input}, {"outputDir", out}}.dump()},
      {"pdf_to_images", Json{{"filePath", input}, {"outputDir", out}, {"format", "png"}, {"dpi", 20}}.dump()},
      {"generate_page_thumbnails", Json{{"filePath", input}}.dump()},
      {"--browser=" + browser, "html_to_pdf",
       Json{{"source", "<p>x</p>"}, {"isUrl", false}, {"outputPath", out + "/page.pdf"}, {"keepExisting", true}}
           .dump()},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[command.size() - 2]);
    ASSERT_EQ(run_invoke(command, tmp), 0);
    EXPECT_FALSE(fs::exists(left_in_tmp));
    for (const auto& path : users) {
      EXPECT_EQ(read_whole_file(path + "/notes.txt"), "ghi chú") << path;
      EXPECT_EQ(folder_entries(path), std::set<std::string>{"notes.txt"}) << path;
    }
  }
  EXPECT_FALSE(fs::exists(left_in_out));
  EXPECT_FALSE(fs::exists(holding_more + "/half.pdf"));
  EXPECT_EQ(read_whole_file(holding_more + "/kept/notes.txt"), "ghi chú");
  EXPECT_EQ(folder_entries(tmp), (std::set<std::string>{"zarvo-notes-December2026", "zarvo-thumbs-a1B2c3D4e5F6"}));
  EXPECT_EQ(folder_entries(out),
            (std::set<std::string>{".zarvo-settings", ".zarvo-a1B2c3D4", fs::path(holding_more).filename().string(),
                                   "small.pdf", "in_page_1.pdf", "in_page_2.pdf", "in_page_1.png", "in_page_2.png",
                                   "page.pdf"}));
}

// In a temporary folder without the sticky bit another user (`nobody`) can
// rename any entry: here, right after the program looked the abandoned
// folder up by its name, that folder goes aside and a folder of the user's
// takes its name. The removal goes through the folder held, never by name:
// the user's folder stays whole, and the abandoned one is emptied.
TEST(InterruptedRun, AFolderSwappedInByAnotherUserIsNotRemoved) {
  Scratch scratch;
  ASSERT_EQ(::chmod(scratch.root().c_str(), 0755), 0);
  const std::string tmp = scratch.path("tmp");
  fs::create_directories(tmp);
  ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
  const std::string abandoned = abandoned_folder(tmp, true), victim = tmp + "/notes";
  user_folder(victim);
  const int status = run_invoke({"get_home_dir", "{}"}, tmp,
                                {"LD_PRELOAD=" SWAP_AFTER_LOOKUP_PATH, "ZARVO_SWAP_FOLDER=" + abandoned,
                                 "ZARVO_SWAP_IN=" + victim});
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(fs::exists(victim)) << "the swap did not happen";
  EXPECT_EQ(folder_entries(abandoned), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(read_whole_file(abandoned + "/notes.txt"), "ghi chú");
  EXPECT_TRUE(fs::is_empty(abandoned + ".aside"));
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
