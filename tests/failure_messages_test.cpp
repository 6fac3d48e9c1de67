// Protect and unlock fail for many reasons once both of their helpers (the
// pikepdf script, then qpdf) gave up: each reply must name the real cause,
// never advise installing what is installed, and never show an internal
// path. The install advice stays for the one cause it fits.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/crafted_pdfs.h"
#include "support/pdf_fixtures.h"
#include "support/security_fakes.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

const std::string kInstall = "Cần cài pikepdf (pip3 install pikepdf) hoặc qpdf. Lỗi: ";
const std::string kCannotProcess = "Không thể xử lý file PDF: ";

void make_damaged_pdf(const std::string& path) { write_file(path, "%PDF-1.7\n1 0 obj << /Type /Catalog"); }

void make_encrypted_pdf(const std::string& path) {
  FixtureOptions locked;
  locked.user_password = "khóa";
  make_numbered_pdf(path, 1, locked);
}

struct Cause {
  const char* what;
  std::function<void(const std::string&)> make_input;
  // Stand-ins for the helpers; empty: the real ones.
  std::string python_body, qpdf_body;
  bool qpdf_missing = false;
  // The reply begins with `start` and holds `names`.
  std::string start, names;
};

TEST(FailureMessages, ProtectAndUnlockNameTheRealCause) {
  const std::string crash = "kill -SEGV $$";
  const Cause causes[] = {
      {"damaged", make_damaged_pdf, "", "", false, kCannotProcess, "in.pdf"},
      {"encrypted, to protect", make_encrypted_pdf, "", "", false, kCannotProcess, "password"},
      {"looping page tree", make_looping_page_tree_pdf, "", "", false, kCannotProcess, "lặp vòng"},
      {"deep page tree", [](const std::string& path) { make_deep_page_tree_pdf(path, 1500); }, "", "", false,
       kCannotProcess, "lồng quá sâu"},
      {"both helpers crashed", [](const std::string& path) { make_numbered_pdf(path, 1); }, crash, crash, false,
       kCannotProcess + "Chương trình qpdf đã dừng đột ngột: tín hiệu SIGSEGV", ""},
      {"script crashed, no qpdf", [](const std::string& path) { make_numbered_pdf(path, 1); }, crash, "", true,
       kCannotProcess + "Chương trình python", "SIGSEGV"},
      {"no pikepdf, no qpdf", [](const std::string& path) { make_numbered_pdf(path, 1); }, "", "", true,
       kInstall + kNoPikepdfError, ""},
  };
  for (const auto& cause : causes) {
    for (const std::string command : {"protect_pdf", "unlock_pdf"}) {
      SCOPED_TRACE(std::string(cause.what) + ", " + command);
      Scratch scratch;
      const std::string input = scratch.path("in.pdf"), output = scratch.path("out.pdf");
      cause.make_input(input);
      Settings settings;
      if (!cause.python_body.empty()) settings.python = fake_program(scratch, "python", cause.python_body);
      if (cause.start.rfind(kInstall, 0) == 0) settings.python = python_reporting_no_pikepdf(scratch);
      if (!cause.qpdf_body.empty()) settings.qpdf = fake_program(scratch, "qpdf", cause.qpdf_body);
      if (cause.qpdf_missing) settings.qpdf = scratch.path("no-such-qpdf");
      const Json args = command == "protect_pdf"
                            ? Json{{"filePath", input}, {"userPassword", "u"}, {"ownerPassword", "o"},
                                   {"allowPrinting", true}, {"allowCopying", true}, {"outputPath", output}}
                            : Json{{"filePath", input}, {"password", ""}, {"outputPath", output}};
      Reply reply = invoke(command, args, settings);
      ASSERT_FALSE(reply.ok);
      // An encrypted file opened without its password is the wrong password to unlock.
      if (command == "unlock_pdf" && std::string(cause.what) == "encrypted, to protect") {
        EXPECT_EQ(reply.body, "Mật khẩu không đúng.");
        continue;
      }
      EXPECT_EQ(reply.body.rfind(cause.start, 0), 0u) << reply.body;
      EXPECT_NE(reply.body.find(cause.names), std::string::npos) << reply.body;
      if (cause.start.rfind(kInstall, 0) != 0) {
        EXPECT_EQ(reply.body.find("pip3"), std::string::npos) << reply.body;
      }
      EXPECT_EQ(reply.body.find("/proc/"), std::string::npos) << reply.body;
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// A page number is blamed only when the file's pages can be read: a locked
// file or one whose page tree holds no page says so.
TEST(FailureMessages, PageToolsBlameTheFileBeforeThePage) {
  Scratch scratch;
  const std::string locked = scratch.path("locked.pdf"), empty = scratch.path("empty.pdf");
  make_encrypted_pdf(locked);
  write_file(empty,
             "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
             "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
  const std::string no_pages = "File PDF không có trang nào đọc được (file hỏng hoặc cây trang không hợp lệ).";
  struct Case {
    std::string file, size_reply, sign_reply;
  };
  const Case cases[] = {
      {locked, "File PDF được bảo vệ bằng mật khẩu: hãy mở khóa trước.", "Lỗi ký PDF: ValueError: the document is encrypted"},
      {empty, no_pages, no_pages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(invoke("get_page_size", {{"filePath", c.file}, {"page", 1}}).body, c.size_reply);
    const Json options = {{"signer_name", "An"}, {"font_style", 1}, {"color", "black"}, {"font_size", 24},
                          {"page", 1},           {"x_percent", 0.1}, {"y_percent", 0.5}};
    Reply signed_reply =
        invoke("sign_pdf", {{"filePath", c.file}, {"outputPath", scratch.path("out.pdf")}, {"options", options}});
    EXPECT_FALSE(signed_reply.ok);
    EXPECT_EQ(signed_reply.body, c.sign_reply);
  }
}

}  // namespace
}  // namespace zarvo::test
