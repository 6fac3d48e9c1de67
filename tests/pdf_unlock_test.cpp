/*
 * Drives the `unlock_pdf` command through `invoke`, once for each way a file can be unlocked, and
 * checks the reply text, the output's pages and what is left on disk. A `Settings` value picks the
 * way: a flag turns the in-process library on or off, and the `python` and `qpdf` paths can point
 * at small shell programs that play the helpers. Those programs leave marker files and logs, from
 * which a test learns which helper ran and with what arguments. The fixtures go into a `Scratch`
 * folder made inside the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/encryption_facts.h"
#include "support/pdf_fixtures.h"
#include "support/security_fakes.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// Replies are compared with these texts in full, so a change of wording in the command must be
// repeated here. The two that end in a colon and a space are beginnings: the detail of the failure
// follows them.
const std::string kDone = "Đã mở khóa file PDF thành công!";
const std::string kWrongPassword = "Mật khẩu không đúng.";
const std::string kInstall = "Cần cài pikepdf (pip3 install pikepdf) hoặc qpdf. Lỗi: ";
const std::string kCannotProcess = "Không thể xử lý file PDF: ";
// The page texts of a two-page numbered fixture. They go with the page count 2 passed to
// `make_numbered_pdf` in this file.
const std::vector<std::string> kPages = {"Page 1", "Page 2"};

Json unlock_args(const std::string& input, const std::string& password, const std::string& output) {
  return {{"filePath", input}, {"password", password}, {"outputPath", output}};
}

// The default owner password differs from every password tried by the callers that leave it out,
// so in those tests a file can open only by its user password.
void make_locked_pdf(const std::string& path, const std::string& user, const std::string& owner = "chủ-sở-hữu") {
  FixtureOptions options;
  options.user_password = user;
  options.owner_password = owner;
  make_numbered_pdf(path, 2, options);
}

// The ways a file can be unlocked: in this process, or by the helpers that
// take over when the library cannot: the pikepdf script, or qpdf when the
// interpreter has no pikepdf.
enum class Route { in_process, script, qpdf };
// The loops over routes read this list, so a new `Route` has to be added here too. `name_of` would
// label it "qpdf" until it gets a case of its own.
constexpr Route kRoutes[] = {Route::in_process, Route::script, Route::qpdf};

// The script route differs from the in-process one only by the flag and keeps the default
// interpreter. The qpdf route also swaps the interpreter for one that reports no pikepdf, which
// forces the second fallback.
Settings settings_for(Route route, const Scratch& scratch) {
  Settings settings;
  settings.security_in_process = route == Route::in_process;
  if (route == Route::qpdf) settings.python = python_reporting_no_pikepdf(scratch);
  return settings;
}

const char* name_of(Route route) {
  return route == Route::in_process ? "in-process" : route == Route::script ? "script" : "qpdf";
}

// Looks at the direct entries of the folder only, not below them. The extension must be exactly
// ".tmp": "a.pdf.tmp" counts, while "a.tmp1" and a file named just ".tmp" do not.
bool has_temporary_files(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".tmp") return true;
  return false;
}

TEST(UnlockPdf, RemovesTheEncryptionGivenEitherPassword) {
  struct Case {
    std::string user, owner, password;
  };
  // Nine rows on three routes give 27 runs. The odd passwords hold what a step on the way might
  // trim, quote, split at a line end, or take for an option or an @file argument.
  const Case cases[] = {
      {"mở", "chủ", "mở"},
      {"mở", "chủ", "chủ"},
      {"", "chủ", ""},  // only permissions were guarded
      {" có dấu cách ", "chủ", " có dấu cách "},
      {"\"kép\" 'đơn' \\", "chủ", "\"kép\" 'đơn' \\"},
      {"@mật-khẩu", "chủ", "@mật-khẩu"},
      {"-mật-khẩu", "chủ", "-mật-khẩu"},
      {"   ", "chủ", "   "},
      {"xuống\ndòng", "chủ", "xuống\ndòng"},  // whole on qpdf's route too
  };
  for (Route route : kRoutes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name_of(route)) + " [" + c.password + "]");
      Scratch scratch;
      const std::string input = scratch.path("locked.pdf"), output = scratch.path("open.pdf");
      make_locked_pdf(input, c.user, c.owner);

      Reply reply = invoke("unlock_pdf", unlock_args(input, c.password, output), settings_for(route, scratch));
      // Stops the test here on failure, because the lines below parse the body as JSON and open
      // the output.
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", output}, {"message", kDone}}));
      EXPECT_FALSE(pdf_encryption(output).encrypted);
      EXPECT_EQ(pdf_page_texts(output), kPages);
      // The input must still open with its owner password, which shows it was neither decrypted in
      // place nor replaced.
      EXPECT_TRUE(pdf_encryption(input, c.owner).owner_password_matched);  // input untouched
    }
  }
}

TEST(UnlockPdf, WrongPasswordIsReportedOnBothRoutes) {
  for (Route route : kRoutes) {
    for (const std::string password : {"sai", ""}) {
      SCOPED_TRACE(std::string(name_of(route)) + " [" + password + "]");
      Scratch scratch;
      const std::string input = scratch.path("locked.pdf"), output = scratch.path("open.pdf");
      make_locked_pdf(input, "đúng");
      // An output from before gives the failure something to spoil: the text must still be there
      // after the reply.
      write_file(output, "an earlier file");
      Settings settings = settings_for(route, scratch);
      // pikepdf's own verdict is final: qpdf is not asked again.
      if (route == Route::script) settings.qpdf = fake_program(scratch, "qpdf", "touch '" + scratch.path("qpdf-ran") + "'");

      Reply reply = invoke("unlock_pdf", unlock_args(input, password, output), settings);
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.body, kWrongPassword);
      // Only the script route installs the program that creates this marker, so the check has
      // force there and holds trivially on the other two.
      EXPECT_FALSE(std::filesystem::exists(scratch.path("qpdf-ran")));
      EXPECT_EQ(read_whole_file(output), "an earlier file");
      EXPECT_FALSE(has_temporary_files(scratch.root()));
    }
  }
}

TEST(UnlockPdf, OutputMayReplaceTheInput) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(name_of(route));
    Scratch scratch;
    const std::string path = scratch.path("report.pdf");
    make_locked_pdf(path, "mở");

    // The same path is input and output. A route that emptied the output before it had read the
    // input would lose the pages compared below.
    Reply reply = invoke("unlock_pdf", unlock_args(path, "mở", path), settings_for(route, scratch));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_FALSE(pdf_encryption(path).encrypted);
    EXPECT_EQ(pdf_page_texts(path), kPages);
    EXPECT_FALSE(has_temporary_files(scratch.root()));
  }
}

// Runs the enclosed code inside a folder, as a user's relative paths would be.
class InFolder {
 public:
  // `previous_` is read in the initializer, before the folder changes. The current folder belongs
  // to the whole process, so helper programs started meanwhile inherit it.
  explicit InFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Also runs when a failed ASSERT returns from the test early, so later tests start from the
  // original folder.
  ~InFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST(UnlockPdf, RelativePathsThatLookLikeOptionsAreFiles) {
  for (Route route : kRoutes) {
    for (const std::string name : {"-locked.pdf", "@locked.pdf"}) {
      SCOPED_TRACE(std::string(name_of(route)) + " " + name);
      Scratch scratch;
      Settings settings = settings_for(route, scratch);
      // Declared after `scratch`, so it is destroyed first and the process has left the folder
      // before `scratch` goes away.
      InFolder inside(scratch.root());
      make_locked_pdf(name, "mở");

      Reply reply = invoke("unlock_pdf", unlock_args(name, "mở", "-open.pdf"), settings);
      ASSERT_TRUE(reply.ok) << reply.body;
      // Reads the output by its scratch path, not by the relative name, to prove that "-open.pdf"
      // landed in the current folder.
      EXPECT_EQ(pdf_page_texts(scratch.path("-open.pdf")), kPages);
    }
  }
}

// The script's verdict is its whole standard output, trimmed; anything but
// "OK" or "WRONG_PASSWORD" hands the file to qpdf.
TEST(UnlockPdf, ReadsTheScriptVerdictExactly) {
  struct Case {
    const char* printed;
    bool script_writes;
    bool qpdf_runs;
    std::string reply;  // empty: success
  };
  // In the third row the trimmed output is "OK\nmore", which is not "OK", so qpdf runs although
  // the script has already written a good file. The last row is the one verdict that ends in
  // failure without qpdf.
  const Case cases[] = {
      {"OK\n", true, false, ""},
      {"  OK \n\n", true, false, ""},
      {"OK\nmore", true, true, ""},
      {"ERROR:boom\n", false, true, ""},
      {"", false, true, ""},
      {"OK\n", false, true, ""},  // claimed success without an output
      {"WRONG_PASSWORD\n", false, false, kWrongPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("printed [") + c.printed + "]");
    Scratch scratch;
    const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
    // The input is not encrypted: both fakes merely copy it, so the password "x" plays no part.
    make_numbered_pdf(input, 2);
    // The text goes through a file and `cat`, so line ends and empty output reach the command
    // unchanged by shell quoting.
    write_file(scratch.path("printed.txt"), c.printed);
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    // Arguments: -c, script, input, output.
    settings.python = fake_program(scratch, "python", std::string(c.script_writes ? "cp \"$3\" \"$4\"\n" : "") +
                                                          "cat '" + scratch.path("printed.txt") + "'\nexit 1");
    // Leaves the marker before copying, so `qpdf_runs` is checked by the run itself and not by its
    // result.
    settings.qpdf = fake_program(scratch, "qpdf", "touch '" + scratch.path("qpdf-ran") + "'\ncp \"$3\" \"$4\"");

    Reply reply = invoke("unlock_pdf", unlock_args(input, "x", output), settings);
    EXPECT_EQ(std::filesystem::exists(scratch.path("qpdf-ran")), c.qpdf_runs);
    if (c.reply.empty()) {
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_EQ(pdf_page_texts(output), kPages);
    } else {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.body, c.reply);
    }
  }
}

TEST(UnlockPdf, JudgesQpdfFailuresByTheirErrorText) {
  std::string long_error;
  // Each "ạ" takes three bytes in UTF-8, so the error has 250 characters in 750 bytes. The reply
  // keeps 200 characters, which is 600 bytes; a cut at 200 bytes would fall inside the 67th
  // character.
  for (int i = 0; i < 250; ++i) long_error += "ạ";
  struct Case {
    std::string qpdf_error;
    std::string reply;
  };
  // The second row shows that "invalid" without "password" is enough for the wrong-password reply,
  // and the third that a capitalised "Password" is not.
  const Case cases[] = {
      {"qpdf: in.pdf: invalid password", kWrongPassword},
      {"qpdf: object 3 has an invalid type", kWrongPassword},
      {"Password file unreadable", kCannotProcess + "Password file unreadable"},
      {long_error, kCannotProcess + long_error.substr(0, 200 * 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qpdf_error.substr(0, 40));
    Scratch scratch;
    const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
    // The password passed below is the right one, so the reply can depend only on the text and
    // status the fake qpdf gives.
    make_locked_pdf(input, "mở");
    write_file(scratch.path("error.txt"), c.qpdf_error);
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    settings.python = python_reporting_no_pikepdf(scratch);
    settings.qpdf = fake_program(scratch, "qpdf", "cat '" + scratch.path("error.txt") + "' >&2\nexit 2");

    Reply reply = invoke("unlock_pdf", unlock_args(input, "mở", output), settings);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.reply);
    EXPECT_FALSE(std::filesystem::exists(output));
  }

  // The real qpdf on a damaged file whose name mentions a password: the name
  // does not make it a wrong password.
  Scratch scratch;
  const std::string input = scratch.path("password-invalid.pdf");
  write_file(input, "%PDF-1.7\nnothing else");
  Settings settings;
  settings.security_in_process = false;  // the helpers' own behaviour
  settings.python = python_reporting_no_pikepdf(scratch);
  Reply reply = invoke("unlock_pdf", unlock_args(input, "", scratch.path("out.pdf")), settings);
  EXPECT_FALSE(reply.ok);
  // `rfind` with position 0 can match only at the very start, so this tests for a prefix; the rest
  // of the message is qpdf's own.
  EXPECT_EQ(reply.body.rfind(kCannotProcess, 0), 0u) << reply.body;
  EXPECT_NE(reply.body.find("password-invalid.pdf"), std::string::npos);
}

TEST(UnlockPdf, ReportsMissingInputsAndHelpers) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
  make_locked_pdf(input, "mở");
  // Serves the first two rows, where the command must give up before it reaches qpdf.
  const std::string qpdf_spy = fake_program(scratch, "qpdf", "touch '" + scratch.path("qpdf-ran") + "'");

  struct Case {
    const char* what;
    std::string input, python, qpdf, reply;
  };
  // The last two rows differ in what follows `kInstall`: the script's own error where there is
  // one, otherwise the reason qpdf did not start.
  const Case cases[] = {
      {"input missing", scratch.path("missing.pdf"), python_reporting_no_pikepdf(scratch), qpdf_spy,
       "File không tồn tại: " + scratch.path("missing.pdf")},
      {"python missing", input, scratch.path("no-such-python"), qpdf_spy,
       "Không thể chạy Python: No such file or directory (os error 2)"},
      {"pikepdf and qpdf missing", input, python_reporting_no_pikepdf(scratch), scratch.path("no-such-qpdf"),
       kInstall + kNoPikepdfError},
      // Output the command cannot read, nothing on standard error, status 0:
      // only the missing qpdf explains the failure.
      {"unreadable script output and qpdf missing", input,
       fake_program(scratch, "python-garbling", "printf '\\377\\376 OK?'"), scratch.path("no-such-qpdf"),
       kInstall + "qpdf: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    settings.python = c.python;
    settings.qpdf = c.qpdf;
    Reply reply = invoke("unlock_pdf", unlock_args(c.input, "mở", output), settings);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.reply);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  // Checked once after all rows: neither a missing input nor an interpreter that cannot start may
  // lead to a qpdf run.
  EXPECT_FALSE(std::filesystem::exists(scratch.path("qpdf-ran")));
}

TEST(UnlockPdf, SucceedsOnlyWhenQpdfReportedSuccessAndWroteThePdf) {
  struct Case {
    const char* what;
    std::string qpdf_body;
    bool succeeds;
  };
  // Arguments: --job-json-file=..., --decrypt, input, output.
  const Case cases[] = {
      {"exit 0 without writing", "exit 0", false},
      {"exit 2 after writing", "cp \"$3\" \"$4\"\necho 'qpdf: write error' >&2\nexit 2", false},
      {"exit 0 after writing something else", "echo junk > \"$4\"\nexit 0", false},
      {"success with warnings", "cp \"$3\" \"$4\"\nexit 3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
    make_numbered_pdf(input, 2);
    // Makes the first row meaningful: the output path exists already, so its mere presence must
    // not pass for qpdf's work. In the second row good pages were written, yet this text must
    // remain because the status was 2.
    write_file(output, "an earlier file");
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    settings.python = python_reporting_no_pikepdf(scratch);
    settings.qpdf = fake_program(scratch, "qpdf", c.qpdf_body);

    Reply reply = invoke("unlock_pdf", unlock_args(input, "", output), settings);
    EXPECT_EQ(reply.ok, c.succeeds) << reply.body;
    if (c.succeeds)
      EXPECT_EQ(pdf_page_texts(output), kPages);
    else
      EXPECT_EQ(read_whole_file(output), "an earlier file");
    EXPECT_FALSE(has_temporary_files(scratch.root()));
  }
}

TEST(UnlockPdf, NoPasswordReachesAnyCommandLine) {
  // Long and unusual enough that finding it in the process log could not be chance.
  const std::string password = "M\u1eadt-kh\u1ea9u-9c2e";
  for (Route route : {Route::script, Route::qpdf}) {
    SCOPED_TRACE(name_of(route));
    Scratch scratch;
    const std::string input = scratch.path("locked.pdf"), output = scratch.path("open.pdf");
    const std::string log = scratch.path("processes.log");
    make_locked_pdf(input, password);
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    // The spy passes the work on to the program in its last argument: the real interpreter for the
    // script route, the one without pikepdf for the qpdf route.
    settings.python = process_list_spy(scratch, "python", log,
                                       route == Route::script ? "/usr/bin/python3" : python_reporting_no_pikepdf(scratch));
    // Also note what the job file holding the password is while qpdf runs.
    settings.qpdf = fake_program(scratch, "qpdf",
                                 "readlink \"/proc/$$/fd/${1#--job-json-file=/dev/fd/}\" > '" +
                                     scratch.path("job-file") + "'\nexec '" +
                                     process_list_spy(scratch, "qpdf-spy", log, "/usr/bin/qpdf") + "' \"$@\"");

    Reply reply = invoke("unlock_pdf", unlock_args(input, password, output), settings);
    // The unlock has to succeed, or the missing password in the log would prove nothing.
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_FALSE(pdf_encryption(output).encrypted);

    const std::string processes = read_whole_file(log);
    // Guards the next check: an empty log would also contain no password.
    EXPECT_NE(processes.find(input), std::string::npos) << "the spy saw its own command line";
    EXPECT_EQ(processes.find(password), std::string::npos);
    // The password lay in a file in memory that no disk holds.
    if (route == Route::qpdf) {
      // The fake qpdf cut the descriptor number from its first argument, so
      // "--job-json-file=/dev/fd/5" gives 5, and saved where that descriptor's link in /proc
      // points. Linux shows a memory file there as "/memfd:" and a name.
      EXPECT_EQ(read_whole_file(scratch.path("job-file")).rfind("/memfd:", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace zarvo::test
