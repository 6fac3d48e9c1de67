#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "lib/format.h"
#include "lib/leftovers.h"
#include "lib/script_run.h"
#include "support/test_support.h"

namespace zarvo {
namespace {

const std::string kPython = ZARVO_PYTHON;

TEST(ScriptRun, MissingInterpreterIsAStartError) {
  auto run = run_python_script("/nonexistent/python3", "print(1)", {});
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error(), "No such file or directory (os error 2)");
  auto bare = run_python_script("no-such-python-zarvo", "print(1)", {});
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error(), "No such file or directory (os error 2)");
}

TEST(ScriptRun, ArgumentsArriveUnchanged) {
  const std::vector<std::string> args = {
      "a path/with spaces", "quotes \"double\" and 'single'", "back\\slash\\", "Nguyễn Văn A — ký tên",
      "", "$(touch /tmp/zarvo-never) `x` ; | &", "-c", "@file", "line\nbreak"};
  auto run = run_python_script(kPython, "import sys, json; print(json.dumps(sys.argv[1:]))", args);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->err;
  EXPECT_EQ(Json::parse(run->out), Json(args));
}

TEST(ScriptRun, ArgumentsTooLargeForACommandLineArriveUnchangedAheadOfTheInput) {
  // Past what one argument may hold: they travel on standard input instead.
  const std::vector<std::string> args = {std::string(200 * 1024, 'p') + "\nline two", "", "two words",
                                         "\xff\xfe not UTF-8", "-c"};
  auto run = run_python_script(kPython,
                               "import os, sys\n"
                               "for a in sys.argv[1:]: print(os.fsencode(a).hex())\n"
                               "print(sys.stdin.read())\n",
                               args, "the script's own input");
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 0) << run->err;
  std::vector<std::string> expected;
  for (const auto& arg : args) {
    std::string hex;
    for (unsigned char c : arg) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    expected.push_back(hex);
  }
  expected.push_back("the script's own input");
  EXPECT_EQ(text_lines(run->out), expected);
}

// A failure a script does not handle ends it with one line saying what went
// wrong (which the tools quote), never a traceback; what the script printed
// before stays, and its own exit stays as it chose.
TEST(ScriptRun, AnUnhandledFailureEndsWithOneLineNamingIt) {
  const std::string script =
      "import sys\n"
      "print('OK-so-far')\n"
      "if sys.argv[1] == 'exit': sys.exit(3)\n"
      "def inner(): raise ValueError('không đọc được: ' + sys.argv[1][:10])\n"
      "inner()\n";
  struct Case {
    std::string arg;
    int exit_code;
    std::string err;
  } cases[] = {
      {"bad", 1, "ValueError: không đọc được: bad"},
      {std::string(200 * 1024, 'x'), 1, "ValueError: không đọc được: xxxxxxxxxx"},  // arguments from the input
      {"exit", 3, ""},
  };
  for (const auto& c : cases) {
    auto run = run_python_script(kPython, script, {c.arg});
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->exit_code, c.exit_code);
    EXPECT_EQ(run->out, "OK-so-far\n");
    EXPECT_EQ(run->err, c.err);
  }
}

TEST(ScriptRun, NulInsideAnArgumentIsAStartError) {
  auto run = run_python_script(kPython, "print(1)", {std::string("a\0b", 3)});
  EXPECT_FALSE(run.ok());
}

TEST(ScriptRun, LargeOutputOnBothPipesDoesNotDeadlock) {
  // The child fills stderr first: a runner reading stdout to its end before
  // stderr would wait forever.
  auto run = run_python_script(kPython,
                               "import sys\n"
                               "sys.stderr.write('e' * (1 << 20)); sys.stderr.flush()\n"
                               "sys.stdout.write('o' * (1 << 20)); sys.stdout.flush()\n"
                               "sys.stderr.write('E' * (1 << 20))\n",
                               {});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out.size(), 1u << 20);
  EXPECT_EQ(run->err.size(), 2u << 20);
}

TEST(ScriptRun, InputAndExitCodeAndUtf8Output) {
  // Secrets and large data go through standard input; output is UTF-8 even
  // when the locale says otherwise.
  std::string big(300 * 1024, 'x');
  auto run = run_python_script(kPython,
                               "import sys\n"
                               "data = sys.stdin.read()\n"
                               "print('Đã nhận', len(data))\n"
                               "sys.exit(3)\n",
                               {}, big);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_EQ(string_from_utf8_lossy(run->out), "Đã nhận 307200\n");

  setenv("LC_ALL", "C", 1);
  auto ascii_locale = run_python_script(kPython, "print('Không thể')", {});
  unsetenv("LC_ALL");
  ASSERT_TRUE(ascii_locale.ok());
  EXPECT_EQ(ascii_locale->out, "Không thể\n") << ascii_locale->err;

  // Without input the script reads the null device, never the program's own stdin.
  auto no_input = run_python_script(kPython, "import sys; print(repr(sys.stdin.read()))", {});
  ASSERT_TRUE(no_input.ok());
  EXPECT_EQ(no_input->out, "''\n");
}

TEST(ScriptRun, WorkingFolderIsNotImportable) {
  test::Scratch scratch;
  test::write_file(scratch.path("json.py"), "raise SystemExit('shadowed json imported')\n");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(scratch.root().c_str()), 0);
  auto run = run_python_script(kPython, "import json; print(json.dumps([1]))", {});
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "[1]\n") << run->err;
}

TEST(ProcessRun, TimeLimitEndsTheWholeGroup) {
  ProcessSpec request;
  request.program = "/bin/sh";
  // The child leaves a grandchild holding the pipes open.
  request.args = {"-c", "sleep 30 & sleep 30"};
  request.time_limit = std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  auto run = run_process(request);
  ASSERT_TRUE(run.ok());
  EXPECT_TRUE(run->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(ProcessRun, StopRequestFromAnotherThreadEndsTheWholeGroupAtOnce) {
  test::Scratch scratch;
  const std::string grandchild = scratch.path("grandchild");
  ProcessSpec request;
  request.program = "/bin/sh";
  // A grandchild keeps the pipes open; the child only ends when killed.
  request.args = {"-c", "sleep 60 & echo $! > '" + grandchild + "'; exec sleep 60"};
  std::stop_source stop;
  request.stop = stop.get_token();
  std::optional<Result<ProcessResult>> run;
  std::thread runner([&] { run = run_process(request); });
  while (test::read_whole_file(grandchild).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  runner.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  ASSERT_TRUE(run && run->ok());
  EXPECT_TRUE(run->value().stopped);
  EXPECT_EQ(run->value().exit_code, 128 + SIGKILL);
  EXPECT_TRUE(test::process_ends(std::stoi(test::read_whole_file(grandchild))));

  // Asked before the start: nothing runs at all.
  const std::string marker = scratch.path("started");
  request.args = {"-c", "echo > '" + marker + "'"};
  auto never = run_process(request);
  ASSERT_TRUE(never.ok());
  EXPECT_TRUE(never->stopped);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(ProcessRun, NoDescriptorOfTheProgramLeaksIntoTheChild) {
  test::Scratch scratch;
  int opened = ::open(scratch.path("f").c_str(), O_CREAT | O_WRONLY, 0600);  // no close-on-exec
  ASSERT_GE(opened, 0);
  int leaked = ::dup2(opened, 200);
  ::close(opened);
  ASSERT_EQ(leaked, 200);
  ProcessSpec request;
  request.program = "/bin/sh";
  request.args = {"-c", "ls /proc/self/fd"};
  auto run = run_process(request);
  ::close(leaked);
  ASSERT_TRUE(run.ok());
  // 0, 1, 2 and the descriptor ls itself opens to read the folder.
  auto lines = text_lines(run->out);
  EXPECT_LE(lines.size(), 4u) << run->out;
  for (const auto& line : lines) EXPECT_NE(line, std::to_string(leaked));
}

TEST(ProcessRun, CleanUpOfAnEndingProgramEndsHelpersAndRemovesTemporaryFiles) {
  // What the program does when its window closes while a tool still runs.
  auto folder = TempDir::create("zarvo-leftover-test-");
  ASSERT_TRUE(folder.ok());
  const std::string started = folder->file("started");
  auto output = OutputFile::beside(folder->file("out.pdf"));
  ASSERT_TRUE(output.ok());
  std::optional<Result<ProcessResult>> run;
  std::thread tool([&] {
    ProcessSpec request;
    request.program = "/bin/sh";
    request.args = {"-c", "echo > '" + started + "'; exec sleep 60"};
    run = run_process(request);
  });
  while (!std::filesystem::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The runner lists its child right after starting it; give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  leftovers::clean_up();
  tool.join();
  ASSERT_TRUE(run && run->ok());
  EXPECT_EQ(run->value().exit_code, 128 + SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(output->path()));
  EXPECT_FALSE(std::filesystem::exists(folder->path()));
}

TEST(ScriptOutput, LossyDecoding) {
  EXPECT_EQ(string_from_utf8_lossy("ok Đ"), "ok Đ");
  EXPECT_EQ(string_from_utf8_lossy("a\xff" "b"), "a\xEF\xBF\xBD" "b");
  // Each byte of a sequence cut short becomes a replacement character.
  EXPECT_EQ(string_from_utf8_lossy("x\xE1\xBA"), "x\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(string_from_utf8_lossy("\xE1\xBA" "y"), "\xEF\xBF\xBD\xEF\xBF\xBD" "y");
  // Surrogates and overlong forms are invalid.
  EXPECT_EQ(string_from_utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(string_from_utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // A NUL would end the text wherever it is handed on as a C string.
  EXPECT_EQ(string_from_utf8_lossy(std::string_view("a\0b", 3)), "a\xEF\xBF\xBD" "b");
}

// Paths and messages travel to and from helpers as hexadecimal text.
TEST(ScriptOutput, HexTextCarriesEveryByteAndRefusesDamage) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  EXPECT_EQ(hex_text(std::string_view("\x00\x7f\xff" "A", 4)), "007fff41");
  EXPECT_EQ(bytes_of_hex(hex_text(every_byte)), every_byte);
  EXPECT_EQ(bytes_of_hex("C4906F"), "\xC4\x90o");  // either letter case
  EXPECT_EQ(bytes_of_hex(""), "");
  for (const char* damaged : {"4", "4g", "41 42", "0x41", "41-2", "\xC4\x90"}) {
    SCOPED_TRACE(damaged);
    EXPECT_EQ(bytes_of_hex(damaged), std::nullopt);
  }
}

TEST(ScriptOutput, LinesAndPaths) {
  using V = std::vector<std::string>;
  EXPECT_EQ(text_lines(""), V{});
  EXPECT_EQ(text_lines("a\n"), V{"a"});
  EXPECT_EQ(text_lines("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(text_lines("a\n\nb\r"), (V{"a", "", "b\r"}));
  EXPECT_EQ(collect_script_output_paths("/o/a_page_1.pdf\r\n/o/a_page_2.pdf\r\nDONE:2\r\n"),
            (V{"/o/a_page_1.pdf", "/o/a_page_2.pdf"}));
  EXPECT_EQ(collect_script_output_paths("/o/1.pdf\n\n /o/2.pdf\nDONE:2\n"), (V{"/o/1.pdf", " /o/2.pdf"}));
  EXPECT_EQ(collect_script_output_paths("DONE:0\n"), V{});
  EXPECT_EQ(collect_script_output_paths("done:1\n"), V{"done:1"});
  // Path records: any byte, a line break included; other lines and broken
  // records are no paths.
  EXPECT_EQ(collect_path_records("warning\nPATH:2f610a62\r\nPATH:2F\nPATH:2f6\nPATH:zz\nPATH:\nDONE:2\n"),
            (V{"/a\nb", "/", ""}));
}

TEST(ScriptOutput, FirstCharactersNeverCutACharacter) {
  EXPECT_EQ(first_chars_of_text(std::string(1000, 'e'), 300), std::string(300, 'e'));
  EXPECT_EQ(first_chars_of_text("ắắắ", 2), "ắắ");
  EXPECT_EQ(first_chars_of_text("ab", 5), "ab");
  EXPECT_EQ(first_chars_of_text("ab", 0), "");
}

TEST(ScriptOutput, StatusLines) {
  struct Case {
    std::string out;
    StatusLine::Kind kind;
    std::string value;
  };
  const Case cases[] = {
      {"OK:3\n", StatusLine::Kind::success, "3"},
      {"noise\nERR:Trang 9 không hợp lệ.\nOK:OK:2\r\n", StatusLine::Kind::success, "2"},
      {"ERR:ERR:\n", StatusLine::Kind::refusal, ""},
      {"ERR:first\nERR:second\n", StatusLine::Kind::refusal, "first"},
      {" OK:1\nok:1\n", StatusLine::Kind::none, ""},
      {"", StatusLine::Kind::none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    auto status = read_status_line(c.out);
    EXPECT_EQ(status.kind, c.kind);
    EXPECT_EQ(status.value, c.value);
  }
  EXPECT_EQ(read_status_line("DONE:4\n", "DONE:", "").value, "4");
}

TEST(ScriptOutput, StatusNumbers) {
  EXPECT_EQ(read_status_number<std::uint32_t>("12"), 12u);
  EXPECT_EQ(read_status_number<std::uint32_t>("+7"), 7u);
  EXPECT_EQ(read_status_number<std::uint32_t>("4294967295"), 4294967295u);
  for (std::string bad : {"", "+", "-1", " 1", "1 ", "1:2", "4294967296", "1e3", "++1"})
    EXPECT_EQ(read_status_number<std::uint32_t>(bad), 0u) << bad;
  EXPECT_EQ(read_status_number<std::uint64_t>("4294967296"), 4294967296u);
}

}  // namespace
}  // namespace zarvo
