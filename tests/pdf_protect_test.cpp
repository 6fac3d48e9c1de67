/*
 * Runs protect_pdf and opens the results again to see which passwords work and what they permit.
 * The main tests repeat each case over three routes, chosen through Settings: encryption in this
 * process, a Python script using pikepdf, and the qpdf program. Other tests replace the helpers
 * with small fake programs to control their exit codes, messages and output, or to record whether
 * they ran at all. Throughout, a failed call must leave the output missing or unchanged, and
 * passwords must arrive exactly as given without appearing on a command line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/encryption_facts.h"
#include "support/pdf_fixtures.h"
#include "support/security_fakes.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

const std::string kDone = "Đã khóa file PDF bằng mật khẩu!";
// The opening used when neither helper is available; the error of the Python script is appended to
// it. kCannotProcess opens the message when a helper ran and failed for a reason of its own.
const std::string kInstall = "Cần cài pikepdf (pip3 install pikepdf) hoặc qpdf. Lỗi: ";
const std::string kCannotProcess = "Không thể xử lý file PDF: ";
const std::vector<std::string> kPages = {"Page 1", "Page 2"};

Json protect_args(const std::string& input, const std::string& user, const std::string& owner, bool print,
                  bool copy, const std::string& output) {
  return {{"filePath", input},     {"userPassword", user},  {"ownerPassword", owner},
          {"allowPrinting", print}, {"allowCopying", copy}, {"outputPath", output}};
}

// The ways a protection can be made: in this process, or by the helpers
// that take over when the library cannot: the pikepdf script, or qpdf when
// the interpreter has no pikepdf.
enum class Route { in_process, script, qpdf };
constexpr Route kRoutes[] = {Route::in_process, Route::script, Route::qpdf};

Settings settings_for(Route route, const Scratch& scratch) {
  Settings settings;
  // Switched off for both helper routes. They then differ only in the interpreter: the script
  // route keeps the configured one, while the qpdf route gets one that reports pikepdf as missing
  // and so forces the next step.
  settings.security_in_process = route == Route::in_process;
  if (route == Route::qpdf) settings.python = python_reporting_no_pikepdf(scratch);
  return settings;
}

const char* name_of(Route route) {
  return route == Route::in_process ? "in-process" : route == Route::script ? "script" : "qpdf";
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted to make the result
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProtectPdf, EncryptsWithAes256AndTheChosenPermissions) {
  struct Case {
    std::string user, owner;
    bool print, copy;
  };
  const Case cases[] = {
      {"mở-ra", "chủ-sở-hữu", false, false},
      {"chỉ-người-dùng", "", true, false},  // the user password guards the permissions too
      {"", "chỉ-chủ", false, true},         // opens without a password
      {"   ", "", true, true},              // spaces are a password
  };
  for (Route route : kRoutes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name_of(route)) + " user=[" + c.user + "] owner=[" + c.owner + "]");
      // Each case has its own folder, so no output from an earlier case can be mistaken for this
      // one's.
      Scratch scratch;
      const std::string input = scratch.path("in.pdf"), output = scratch.path("locked.pdf");
      make_numbered_pdf(input, 2);

      Reply reply = invoke("protect_pdf", protect_args(input, c.user, c.owner, c.print, c.copy, output),
                           settings_for(route, scratch));
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", output}, {"message", kDone}}));

      // An empty owner password is expected to fall back to the user password, which then matches
      // as the owner password too.
      const std::string owner = c.owner.empty() ? c.user : c.owner;
      // The file opens without a password exactly when the user password is empty. Three spaces
      // are not empty, so in that case the file must stay closed.
      EXPECT_EQ(pdf_opens_with(output, ""), c.user.empty());
      // Opened with the user password, since that is the access the permissions are meant to
      // limit. One print flag of the request must set both the low and the high quality
      // permission.
      EncryptionFacts as_user = pdf_encryption(output, c.user);
      EXPECT_TRUE(as_user.aes256);
      EXPECT_EQ(as_user.may_print_low, c.print);
      EXPECT_EQ(as_user.may_print_high, c.print);
      EXPECT_EQ(as_user.may_extract, c.copy);
      EXPECT_TRUE(pdf_encryption(output, owner).owner_password_matched);
      EXPECT_EQ(pdf_page_texts(output, c.user), kPages);
    }
  }
}

TEST(ProtectPdf, PasswordsAreTakenLiterally) {
  // Texts a shell, an option parser or an argument file would change.
  const std::string passwords[] = {" có dấu cách ", "\"kép\" 'đơn' \\", "@mật-khẩu", "-mật-khẩu",
                                   "--print=full", "xuống\ndòng"};
  for (Route route : kRoutes) {
    for (const auto& password : passwords) {
      SCOPED_TRACE(std::string(name_of(route)) + " [" + password + "]");
      Scratch scratch;
      const std::string input = scratch.path("in.pdf"), output = scratch.path("locked.pdf");
      make_numbered_pdf(input, 2);

      // The owner password differs from the user password, so each of the two checks below can be
      // met only by its own password.
      Reply reply = invoke("protect_pdf", protect_args(input, password, "owner " + password, false, false, output),
                           settings_for(route, scratch));
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_TRUE(pdf_encryption(output, password).user_password_matched);
      EXPECT_TRUE(pdf_encryption(output, "owner " + password).owner_password_matched);
      EXPECT_FALSE(pdf_encryption(output, password).may_print_high);
      // Each of these texts starts with a one-byte character, so substr(1) removes exactly that
      // character. If a leading space were trimmed or an @ or - swallowed on the way, the
      // shortened password would open the file.
      EXPECT_FALSE(pdf_opens_with(output, password.substr(1)));
    }
  }
}

TEST(ProtectPdf, OutputMayReplaceTheInput) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(name_of(route));
    Scratch scratch;
    const std::string path = scratch.path("report.pdf");
    make_numbered_pdf(path, 2);

    Reply reply = invoke("protect_pdf", protect_args(path, "u", "o", true, true, path), settings_for(route, scratch));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_TRUE(pdf_encryption(path, "u").aes256);
    EXPECT_EQ(pdf_page_texts(path, "u"), kPages);
    // Looks for leftover temporary files, because replacing the input means that the new document
    // must first be written somewhere else.
    for (const auto& name : folder_entries(scratch.root())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(ProtectPdf, RefusesBadRequestsBeforeAnyWork) {
  const std::string kTooLong =
      "Mật khẩu quá dài: tối đa 127 byte (chữ có dấu chiếm 2–3 byte), giới hạn của mã hóa PDF.";
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
  make_numbered_pdf(input, 1);
  // Either fake helper creates this file as soon as it starts, so its absence shows that neither
  // was run.
  const std::string marker = scratch.path("ran");
  Settings spies;
  spies.python = fake_program(scratch, "python", "touch '" + marker + "'");
  spies.qpdf = fake_program(scratch, "qpdf", "touch '" + marker + "'");

  struct Case {
    Json args;
    std::string message;
  };
  // Length is counted in bytes, not letters. The 20 characters added to the 100 in the last case
  // take 28 bytes, which makes 128, one byte over the limit, although the password has only 120
  // characters.
  const Case cases[] = {
      {protect_args(scratch.path("missing.pdf"), "u", "o", true, true, output),
       "File không tồn tại: " + scratch.path("missing.pdf")},
      {protect_args(input, "", "", true, true, output), "Vui lòng nhập ít nhất một mật khẩu."},
      {protect_args(input, "u", "o", true, true, scratch.path("no-folder/out.pdf")),
       "Không thể lưu file: No such file or directory (os error 2)"},
      // AES-256 keeps only the first 127 bytes of a password: the user's
      // whole password would not open the file.
      {protect_args(input, std::string(200, 'p'), "o", true, true, output), kTooLong},
      {protect_args(input, "u", std::string(100, 'o') + "mật khẩu chủ dài hơn", true, true,
                    output),
       kTooLong},
  };
  for (const auto& c : cases) {
    Reply reply = invoke("protect_pdf", c.args, spies);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  // The marker only tells about the helpers; this check covers work done inside the process as
  // well.
  EXPECT_FALSE(std::filesystem::exists(output));

  // A password of exactly 127 bytes (43 letters here) protects and opens.
  std::string longest = "x";
  // Each of these letters takes 3 bytes in UTF-8, so the total is 1 + 42 * 3 = 127. The ASSERT
  // below keeps the boundary exact should the source text ever be stored with decomposed accents.
  for (int i = 0; i < 42; ++i) longest += "ắ";
  ASSERT_EQ(longest.size(), 127u);
  Reply reply = invoke("protect_pdf", protect_args(input, longest, "", true, true, output));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_TRUE(pdf_encryption(output, longest).user_password_matched);
}

TEST(ProtectPdf, PythonThatCannotStartIsReportedWithoutTryingQpdf) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
  make_numbered_pdf(input, 1);
  Settings settings;
  settings.security_in_process = false;  // the helpers' own behaviour
  // An interpreter that cannot be started is a different case from one that runs and lacks
  // pikepdf: the first is reported at once, and only the second leads on to qpdf.
  settings.python = scratch.path("no-such-python");
  settings.qpdf = fake_program(scratch, "qpdf", "touch '" + scratch.path("qpdf-ran") + "'");

  Reply reply = invoke("protect_pdf", protect_args(input, "u", "", true, true, output), settings);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Không thể chạy Python: No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(scratch.path("qpdf-ran")));
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(ProtectPdf, WhenBothHelpersFailTheCauseIsQuoted) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
  make_numbered_pdf(input, 1);
  std::string long_error;
  // Makes 250 characters in 750 bytes. The command is to quote at most 200 characters, so the
  // expected text below is cut at 200 * 3 = 600 bytes, between two characters. A cut by bytes at
  // 200 would split one.
  for (int i = 0; i < 250; ++i) long_error += "ắ";
  write_file(scratch.path("long.txt"), long_error);
  const std::string python_long_error =
      fake_program(scratch, "python-long-error", "cat '" + scratch.path("long.txt") + "' >&2\nexit 1");
  const std::string failing_qpdf = fake_program(scratch, "qpdf", "echo 'qpdf: something else' >&2\nexit 2");

  struct Case {
    const char* what;
    std::string python, qpdf, message;
  };
  // The advice to install something fits only when pikepdf and qpdf are both missing. In the last
  // case qpdf is missing too, but the script failed for another reason, so its own error is quoted
  // under the general opening.
  const Case cases[] = {
      {"qpdf missing", python_reporting_no_pikepdf(scratch), scratch.path("no-such-qpdf"), kInstall + kNoPikepdfError},
      // qpdf ran: its error explains the failure, not a missing module.
      {"qpdf fails", python_reporting_no_pikepdf(scratch), failing_qpdf, kCannotProcess + "qpdf: something else"},
      {"long error", python_long_error, scratch.path("no-such-qpdf"), kCannotProcess + long_error.substr(0, 200 * 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    settings.python = c.python;
    settings.qpdf = c.qpdf;
    Reply reply = invoke("protect_pdf", protect_args(input, "u", "o", true, true, output), settings);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
    EXPECT_FALSE(std::filesystem::exists(output));
  }

  // A protected input cannot be opened without its password by either helper.
  FixtureOptions locked;
  // The input is written again, this time with a password that the command is never told.
  locked.user_password = "cũ";
  make_numbered_pdf(input, 1, locked);
  Reply reply = invoke("protect_pdf", protect_args(input, "u", "o", true, true, output));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body.rfind(kCannotProcess, 0), 0u) << reply.body;
  EXPECT_NE(reply.body.find("invalid password"), std::string::npos) << reply.body;
  EXPECT_FALSE(std::filesystem::exists(output));
  // The failed attempt must leave the input as it was, still opening with its old password.
  EXPECT_TRUE(pdf_opens_with(input, "cũ"));
}

TEST(ProtectPdf, SucceedsOnlyWhenAHelperReportedSuccessAndWroteThePdf) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
  make_numbered_pdf(input, 1);
  // A fake qpdf that can copy the input; its arguments: the job file, the
  // input, the output.
  const std::string copy_job = "cp \"$2\" \"$3\"";
  // Exit code 0 alone must not count as success: this script writes nothing.
  const std::string python_quiet_success = fake_program(scratch, "python-ok", "exit 0");

  struct Case {
    const char* what;
    std::string python, qpdf_body;
    bool succeeds;
  };
  // qpdf exits with 3 when it succeeded with warnings and with 2 on errors, so 3 is accepted and 2
  // refused even though the file was written. The first and last cases show that a script which
  // wrote nothing leads on to qpdf, whose result then decides.
  const Case cases[] = {
      {"script exits 0 without writing", python_quiet_success, "exit 2", false},
      {"qpdf exits 0 without writing", python_reporting_no_pikepdf(scratch), "exit 0", false},
      {"qpdf fails after writing", python_reporting_no_pikepdf(scratch), copy_job + "\nexit 2", false},
      {"qpdf succeeds with warnings", python_reporting_no_pikepdf(scratch), copy_job + "\nexit 3", true},
      {"script wrote nothing, qpdf did", python_quiet_success, copy_job, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Planted anew for each case, since a successful one replaces it. The text shows afterwards
    // whether a failed run touched the output.
    write_file(output, "an earlier file");
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    settings.python = c.python;
    settings.qpdf = fake_program(scratch, "qpdf", c.qpdf_body);
    Reply reply = invoke("protect_pdf", protect_args(input, "u", "o", true, true, output), settings);
    EXPECT_EQ(reply.ok, c.succeeds) << reply.body;
    // The fake only copies the input without encrypting it, so the result can be read without a
    // password.
    if (c.succeeds)
      EXPECT_EQ(pdf_page_texts(output), std::vector<std::string>{"Page 1"});
    else
      EXPECT_EQ(read_whole_file(output), "an earlier file");
    for (const auto& name : folder_entries(scratch.root())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(ProtectPdf, NoPasswordReachesAnyCommandLine) {
  const std::string user = "Ng\u01b0\u1eddi-d\u00f9ng-7f3a", owner = "Ch\u1ee7-s\u1edf-h\u1eefu-7f3a";
  for (Route route : {Route::script, Route::qpdf}) {
    SCOPED_TRACE(name_of(route));
    Scratch scratch;
    const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
    const std::string log = scratch.path("processes.log");
    make_numbered_pdf(input, 1);
    Settings settings;
    settings.security_in_process = false;  // the helpers' own behaviour
    // The spy takes the log and the program to run in its place, so the command still gets a real
    // result. On the qpdf route that program is itself a fake without pikepdf, which makes the
    // command move on to the qpdf spy.
    settings.python = process_list_spy(scratch, "python", log,
                                       route == Route::script ? "/usr/bin/python3" : python_reporting_no_pikepdf(scratch));
    // The spy also notes what its job file is while qpdf runs.
    settings.qpdf = fake_program(scratch, "qpdf",
                                 "readlink \"/proc/$$/fd/${1#--job-json-file=/dev/fd/}\" > '" +
                                     scratch.path("job-file") + "'\nexec '" +
                                     process_list_spy(scratch, "qpdf-spy", log, "/usr/bin/qpdf") + "' \"$@\"");

    Reply reply = invoke("protect_pdf", protect_args(input, user, owner, false, false, output), settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_TRUE(pdf_encryption(output, owner).owner_password_matched);

    const std::string processes = read_whole_file(log);
    // Finding the input path proves that the log holds real command lines. Without it, an empty
    // log would pass the two password checks below.
    EXPECT_NE(processes.find(input), std::string::npos) << "the spy saw its own command line";
    EXPECT_EQ(processes.find(user), std::string::npos);
    EXPECT_EQ(processes.find(owner), std::string::npos);
    // The passwords lay in a file in memory that no disk holds.
    if (route == Route::qpdf) {
      // Linux shows a file made by memfd_create under a name that starts with /memfd:, so this
      // prefix tells it apart from a temporary file on disk.
      EXPECT_EQ(read_whole_file(scratch.path("job-file")).rfind("/memfd:", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace zarvo::test
