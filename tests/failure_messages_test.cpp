// Every tool family fails for many reasons: each reply must name the real
// cause, never advise installing what is installed, and never show an
// internal path. The install advice stays for the one cause it fits. (A full
// disk is fed to the writing tools in full_disk_test, which needs a mount of
// its own; a crashed browser in the HTML to PDF tests.)
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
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
      // Where the helpers' own failures are the cause, the library's write
      // (which needs none of them) is left out.
      settings.security_in_process = cause.python_body.empty() && !cause.qpdf_missing;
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

// The commands of every family that reads a PDF, each fed a file with the
// fault `cause` or run with a crashing script: the reply names that fault.
void expect_every_family_names(const std::string& cause) {
  Scratch scratch;
  const std::string good = scratch.path("good.pdf"), out = scratch.path("out.pdf"), folder = scratch.path("pages");
  make_numbered_pdf(good, 3);
  struct Fault {
    const char* what;
    std::function<void(const std::string&)> make_input;
    std::initializer_list<const char*> names;  // the reply holds one of these
  };
  const Fault damaged{"damaged", make_damaged_pdf, {"trailer", "xref", "hỏng", "damaged", "broken"}};
  // A pdfTeX manual cut short as a failed download leaves it: MuPDF
  // rebuilds it as a document without pages.
  const Fault truncated{"truncated",
                        [](const std::string& path) {
                          write_file(path, read_whole_file("/usr/share/doc/texlive-doc/latex/base/usrguide.pdf")
                                               .substr(0, 20000));
                        },
                        {"trailer", "xref", "hỏng", "damaged", "broken"}};
  const Fault encrypted{"encrypted", make_encrypted_pdf, {"password", "mật khẩu", "encrypted"}};
  const Fault looping{"looping page tree", make_looping_page_tree_pdf, {"lặp vòng", "cycle in page tree", "Loop"}};
  const Fault crashed{"crashed helper", [](const std::string& path) { make_numbered_pdf(path, 3); }, {"SIGSEGV"}};
  const Fault page_9{"page out of range", [](const std::string& path) { make_numbered_pdf(path, 3); },
                     {"Trang 9", "Page 9"}};

  struct Use {
    const char* command;
    std::function<Json(const std::string& input, int page)> args;
    // With a crashing script the program's own work may still succeed.
    bool crash_fails = true;
    bool takes_page = false;
  };
  const Json sign_options = {{"signer_name", "An"}, {"font_style", 1}, {"color", "black"}, {"font_size", 24},
                             {"x_percent", 0.1},    {"y_percent", 0.5}};
  const Use uses[] = {
      // organize
      {"merge_pdfs", [&](auto in, int) { return Json{{"filePaths", {in, good}}, {"outputPath", out}}; }, false},
      {"split_pdf", [&](auto in, int) { return Json{{"filePath", in}, {"outputDir", folder}}; }, false},
      {"extract_pages",
       [&](auto in, int page) { return Json{{"filePath", in}, {"pagesToExtract", {page}}, {"outputPath", out}}; },
       false, true},
      {"remove_pages",
       [&](auto in, int page) { return Json{{"filePath", in}, {"pagesToRemove", {page}}, {"outputPath", out}}; },
       false, true},
      {"reorder_pages",
       [&](auto in, int page) { return Json{{"filePath", in}, {"newOrder", {page, 2, 3}}, {"outputPath", out}}; },
       false, true},
      {"rotate_pages",
       [&](auto in, int page) {
         return Json{{"filePath", in}, {"pages", {page}}, {"degrees", 90}, {"outputPath", out}};
       },
       true, true},
      {"get_page_size", [&](auto in, int page) { return Json{{"filePath", in}, {"page", page}}; }, true, true},
      // compress, repair, crop: in-process only
      {"compress_pdf", [&](auto in, int) { return Json{{"filePath", in}, {"outputPath", out}}; }, false},
      {"crop_pdf",
       [&](auto in, int) {
         return Json{{"filePath", in}, {"outputPath", out}, {"crop", {0, 0, 0.5, 0.5}}, {"applyTo", "all"}};
       },
       false},
      // stamps
      {"add_page_numbers",
       [&](auto in, int) {
         return Json{{"filePath", in},   {"position", "bottom-center"}, {"formatStr", "{n}"},
                     {"fontSize", 10},   {"startNumber", 1},            {"outputPath", out}};
       },
       false},
      {"add_watermark",
       [&](auto in, int) {
         return Json{{"filePath", in},   {"text", "X"},    {"fontSize", 40},
                     {"opacity", 0.3},   {"rotation", 45}, {"outputPath", out}};
       }},
      {"sign_pdf",
       [&](auto in, int page) {
         Json options = sign_options;
         options["page"] = page;
         return Json{{"filePath", in}, {"outputPath", out}, {"options", options}};
       },
       true, true},
      // redact
      {"redact_pdf", [&](auto in, int) { return Json{{"filePath", in}, {"searchText", "Page"}, {"outputPath", out}}; }},
      // conversions
      {"pdf_to_images",
       [&](auto in, int) { return Json{{"filePath", in}, {"outputDir", folder}, {"format", "png"}, {"dpi", 30}}; }},
      {"convert_to_pdfa",
       [&](auto in, int) {
         return Json{{"filePath", in}, {"outputPath", out}, {"level", {{"part", 1}, {"conformance", "B"}}}};
       },
       false},
      {"compare_pdf", [&](auto in, int) { return Json{{"fileA", in}, {"fileB", good}}; }},
      {"apply_pdf_edits",
       [&](auto in, int) { return Json{{"filePath", in}, {"annotationsJson", "[]"}, {"outputPath", out}}; }},
      // page images
      {"generate_page_thumbnails",
       [&](auto in, int) { return Json{{"filePath", in}, {"requestId", "t"}, {"thumbnailWidth", 100}}; }},
  };
  const std::string crash = fake_program(scratch, "python", "kill -SEGV $$");
  for (const auto& use : uses) {
    for (const Fault* fault : {&damaged, &truncated, &encrypted, &looping, &crashed, &page_9}) {
      if (fault->what != cause || (fault == &page_9 && !use.takes_page)) continue;
      // The size of page 1 is found before the tree loops back.
      if (fault == &looping && std::string(use.command) == "get_page_size") continue;
      SCOPED_TRACE(std::string(use.command) + ", " + fault->what);
      const std::string input = scratch.path(std::string(fault->what) + ".pdf");
      fault->make_input(input);
      Settings settings;
      if (fault == &crashed) settings.python = crash;
      Reply reply = invoke(use.command, use.args(input, fault == &page_9 ? 9 : 1), settings);
      if (fault == &crashed && !use.crash_fails) {
        EXPECT_TRUE(reply.ok) << reply.body;
        continue;
      }
      if (reply.ok) {
        ADD_FAILURE() << "succeeded: " << reply.body;
        continue;
      }
      bool named = false;
      for (const char* name : fault->names) named = named || reply.body.find(name) != std::string::npos;
      EXPECT_TRUE(named) << reply.body;
      EXPECT_EQ(reply.body.find("pip3"), std::string::npos) << reply.body;
      EXPECT_EQ(reply.body.find("/proc/"), std::string::npos) << reply.body;
    }
  }
}

// One test per fault, so that they run side by side.
TEST(FailureMessages, EveryFamilyNamesADamagedFile) { expect_every_family_names("damaged"); }
TEST(FailureMessages, EveryFamilyNamesATruncatedFile) { expect_every_family_names("truncated"); }
TEST(FailureMessages, EveryFamilyNamesAnEncryptedFile) { expect_every_family_names("encrypted"); }
TEST(FailureMessages, EveryFamilyNamesALoopingPageTree) { expect_every_family_names("looping page tree"); }
TEST(FailureMessages, EveryFamilyNamesACrashedHelper) { expect_every_family_names("crashed helper"); }
TEST(FailureMessages, EveryFamilyNamesAPageOutOfRange) { expect_every_family_names("page out of range"); }

}  // namespace
}  // namespace zarvo::test
