// Inputs a hostile user (or an unlucky one) can give any tool: a FIFO or a
// device as a file, numbers that would make an invalid PDF, passwords with
// characters that cannot pass, lists and texts too long for a command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <tuple>

#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/security_fakes.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// rfind with position 0 can match only at the very start, so this is a prefix test that does not
// search the rest of the text. An empty prefix matches any text.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Every command that takes an input file, with `input` as that file (as the
// first of two where it takes several) and `good` as any other.
std::vector<std::pair<std::string, Json>> commands_reading(const std::string& input, const std::string& good,
                                                           const Scratch& scratch) {
  // The commands that write one file share this path, so a single check after the loop shows
  // whether one of them wrote it. The commands that fill a folder get "pages" or "images" instead.
  const std::string out = scratch.path("out.pdf");
  // Each inner brace list of name and value pairs becomes a JSON object, and a list such as {1}
  // becomes an array. The empty page list is spelled Json::array() because empty braces would not
  // give an array.
  return {
      {"merge_pdfs", {{"filePaths", {input, good}}, {"outputPath", out}}},
      {"split_pdf", {{"filePath", input}, {"outputDir", scratch.path("pages")}}},
      {"get_page_count", {{"filePath", input}}},
      {"extract_pages", {{"filePath", input}, {"pagesToExtract", {1}}, {"outputPath", out}}},
      {"remove_pages", {{"filePath", input}, {"pagesToRemove", {1}}, {"outputPath", out}}},
      {"reorder_pages", {{"filePath", input}, {"newOrder", {1}}, {"outputPath", out}}},
      {"rotate_pages", {{"filePath", input}, {"pages", Json::array()}, {"degrees", 90}, {"outputPath", out}}},
      {"compress_pdf", {{"filePath", input}, {"outputPath", out}}},
      {"repair_pdf", {{"filePath", input}, {"outputPath", out}}},
      {"crop_pdf", {{"filePath", input}, {"outputPath", out}, {"crop", {0, 0, 1, 1}}, {"applyTo", "all"}}},
      {"apply_pdf_edits", {{"filePath", input}, {"outputPath", out}, {"annotationsJson", "[]"}}},
      {"add_page_numbers",
       {{"filePath", input}, {"position", "bottom-center"}, {"formatStr", "{n}"}, {"fontSize", 10},
        {"startNumber", 1}, {"outputPath", out}}},
      {"add_watermark",
       {{"filePath", input}, {"text", "NHÁP"}, {"fontSize", 48}, {"opacity", 0.3}, {"rotation", 45},
        {"outputPath", out}}},
      {"sign_pdf",
       {{"filePath", input}, {"outputPath", out},
        {"options",
         {{"signer_name", "A"}, {"font_style", 1}, {"color", "blue"}, {"font_size", 36}, {"page", 1},
          {"x_percent", 0.5}, {"y_percent", 0.5}}}}},
      {"redact_pdf", {{"filePath", input}, {"outputPath", out}, {"searchText", "Page"}}},
      {"protect_pdf",
       {{"filePath", input}, {"userPassword", "u"}, {"ownerPassword", "o"}, {"allowPrinting", true},
        {"allowCopying", true}, {"outputPath", out}}},
      {"unlock_pdf", {{"filePath", input}, {"password", "u"}, {"outputPath", out}}},
      {"images_to_pdf", {{"imagePaths", {input}}, {"outputPath", out}}},
      {"convert_to_pdfa", {{"filePath", input}, {"outputPath", out}, {"level", {{"part", 1}, {"conformance", "B"}}}}},
      {"compare_pdf", {{"fileA", input}, {"fileB", good}}},
      {"pdf_to_images", {{"filePath", input}, {"outputDir", scratch.path("images")}, {"format", "png"}, {"dpi", 72}}},
      {"generate_page_thumbnails", {{"filePath", input}}},
  };
}

// Gives a FIFO and then /dev/zero to each command from commands_reading and compares the whole
// reply, so a refusal for another reason fails as well. A command that opened the FIFO would hang
// the test instead of failing it.
TEST(HostileInput, FifoOrDeviceAsInputIsRefusedUpFront) {
  Scratch scratch;
  const std::string fifo = scratch.path("input.pdf"), good = scratch.path("good.pdf");
  // Mode 0600 lets the owner read the FIFO, so a refusal cannot be put down to missing permission.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A real one-page PDF, so that in merge_pdfs and compare_pdf the special file is the one thing
  // left to refuse.
  make_numbered_pdf(good, 1);
  // Nothing may open the FIFO: a reader would wait for a writer forever.
  for (const std::string& input : std::vector<std::string>{fifo, "/dev/zero"}) {
    for (const auto& [command, args] : commands_reading(input, good, scratch)) {
      SCOPED_TRACE(command + " " + input);
      auto reply = invoke(command, args);
      // Stops at the first command that accepts the input: a success body holds no refusal to
      // compare.
      ASSERT_FALSE(reply.ok) << reply.body;
      // compare_pdf takes two files and says which one it means; the special file is its fileA.
      // merge_pdfs also takes several files but uses the plain "File".
      const std::string name = command == "compare_pdf" ? "File A" : "File";
      EXPECT_EQ(reply.body, name + " không phải là file thông thường (FIFO hay thiết bị): " + input);
    }
  }
  // Checked once after both inputs, as the commands share these three paths. The folders matter
  // too: split_pdf and pdf_to_images must look at their input before they create anything.
  EXPECT_FALSE(std::filesystem::exists(scratch.path("out.pdf")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("pages")));
  EXPECT_FALSE(std::filesystem::exists(scratch.path("images")));
}

// Every case holds one bad number among otherwise sound arguments. The reply must be the matching
// refusal and no output may appear; a last call then proves that the same kind of request works
// with a large value that is allowed.
TEST(HostileInput, NumbersThatWouldMakeAnInvalidPdfAreRefused) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(input, 1);
  // These helpers fill in sound values for everything but the numbers under test, so a refusal can
  // be traced to those numbers.
  auto numbering = [&](double size) {
    return Json{{"filePath", input}, {"position", "bottom-center"}, {"formatStr", "{n}"}, {"fontSize", size},
                {"startNumber", 1}, {"outputPath", out}};
  };
  auto watermark = [&](double size, double rotation) {
    return Json{{"filePath", input}, {"text", "NHÁP"}, {"fontSize", size}, {"opacity", 0.3},
                {"rotation", rotation}, {"outputPath", out}};
  };
  // The sound cases pass 0.5 as x, the same as the fixed y_percent; the bad one passes 1e300 with
  // a normal font size of 36.
  auto signature = [&](double size, double x) {
    return Json{{"filePath", input}, {"outputPath", out},
                {"options",
                 {{"signer_name", "A"}, {"font_style", 1}, {"color", "blue"}, {"font_size", size}, {"page", 1},
                  {"x_percent", x}, {"y_percent", 0.5}}}};
  };
  auto crop = [&](Json rect) {
    return Json{{"filePath", input}, {"outputPath", out}, {"crop", rect}, {"applyTo", "all"}};
  };
  // Takes the annotations as raw text, because the cases need content a Json value could not
  // carry: NaN is no JSON at all, and 1e400 is beyond the range of a double.
  auto edits = [&](const std::string& annotations) {
    return Json{{"filePath", input}, {"outputPath", out}, {"annotationsJson", annotations}};
  };
  // An unfinished piece of JSON that stops right after "paths":. Each case adds the list of points
  // and then closes the object and the outer list with }].
  const std::string stroke = R"([{"type":"drawing","page":0,"renderWidth":612,"renderHeight":792,"paths":)";
  // The largest 32-bit float is about 3.4e38, so 1e39 overflows there while it is still an
  // ordinary double. The cases with 1e30 stay finite in both types, so a test for infinity alone
  // would let them through.
  const double huge = 1e39;  // infinite as a 32-bit real
  // The message is compared as a prefix. For apply_pdf_edits that is just the common start of its
  // errors, so these cases do not depend on how the cause is worded.
  struct Case {
    std::string command;
    Json args;
    std::string message;  // the reply begins with it
  } cases[] = {
      {"crop_pdf", crop({0, 0, huge, 0.5}), "Vùng crop không hợp lệ"},
      {"crop_pdf", crop({-1e30, 0, 0.5, 0.5}), "Vùng crop không hợp lệ"},
      {"add_page_numbers", numbering(1e30), "Cỡ chữ quá lớn: tối đa 32767."},
      {"add_page_numbers", numbering(huge), "Cỡ chữ quá lớn: tối đa 32767."},
      {"add_watermark", watermark(huge, 45), "Cỡ chữ quá lớn: tối đa 32767."},
      {"add_watermark", watermark(48, huge), "Góc xoay không hợp lệ."},
      {"sign_pdf", signature(huge, 0.5), "Cỡ chữ quá lớn: tối đa 32767."},
      {"sign_pdf", signature(36, 1e300), "Vị trí chữ ký không hợp lệ"},
      {"apply_pdf_edits", edits(stroke + R"([{"x":NaN,"y":1},{"x":2,"y":2}]}])"), "Lỗi edit PDF: "},
      {"apply_pdf_edits", edits(stroke + R"([{"x":1e400,"y":1},{"x":2,"y":2}]}])"), "Lỗi edit PDF: "},
      {"apply_pdf_edits", edits(stroke + R"([{"x":1e30,"y":1},{"x":2,"y":2}]}])"), "Lỗi edit PDF: "},
      {"apply_pdf_edits",
       edits(R"([{"type":"text","page":0,"renderWidth":1e-300,"renderHeight":792,"x":5,"y":5,"text":"a"}])"),
       "Lỗi edit PDF: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    auto reply = invoke(c.command, c.args);
    ASSERT_FALSE(reply.ok) << reply.body;
    EXPECT_TRUE(starts_with(reply.body, c.message)) << reply.body;
    // Looked at inside the loop so that the trace names the command that left a file. It must also
    // come before the successful call below, which does write this path.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Large but sound values still work.
  ASSERT_TRUE(invoke("add_page_numbers", numbering(32767)).ok);
  // 32767 is the very limit named in the refusals, so this shows that the limit itself is still
  // allowed.
  EXPECT_EQ(pdf_page_count(out), 1);
}

// A NUL ends a C string, so a password handed on that way would lose its tail unnoticed. Both
// commands must refuse it before they start a helper program or write a file.
TEST(HostileInput, PasswordsHoldingANulAreRefusedNeverCut) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  // The file's real user password is the part of `cut` before the NUL, so a shortened password
  // would be the right one here and unlocking could succeed by mistake.
  make_numbered_pdf(input, 1, {.user_password = "Secret", .owner_password = "Owner"});
  // The length is needed: 6 letters, the NUL and 6 more letters make 13. Without it the
  // constructor would stop at the NUL and the test would use plain "Secret".
  const std::string cut("Secret\0UserPw", 13);
  Settings settings;
  // Python and qpdf are both replaced by one script that leaves a marker file and fails, so a
  // single marker tells whether either of them was started.
  settings.python = fake_program(scratch, "python", "touch '" + scratch.path("helper-ran") + "'; exit 1");
  settings.qpdf = settings.python;
  const std::string refusal = "Mật khẩu không được chứa ký tự NUL (\\u0000).";
  auto unlock = invoke("unlock_pdf", {{"filePath", input}, {"password", cut}, {"outputPath", out}}, settings);
  EXPECT_EQ(unlock.body, refusal);
  // The NUL is first in the user password (with owner "o") and then in the owner password (with
  // user "u"), so checking just one of the two is not enough.
  for (const auto& [user, owner] : {std::pair{cut, std::string("o")}, {std::string("u"), cut}}) {
    auto protect = invoke("protect_pdf",
                          {{"filePath", input}, {"userPassword", user}, {"ownerPassword", owner},
                           {"allowPrinting", true}, {"allowCopying", true}, {"outputPath", out}},
                          settings);
    EXPECT_EQ(protect.body, refusal);
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.path("helper-ran")));
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Sends one overlong list and one overlong text. Both calls must succeed, with results that show
// the whole value was used.
TEST(HostileInput, ListsAndTextsTooLongForACommandLineReachTheScripts) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(input, 1);
  // 70,000 entries: about 140 KiB of JSON, past the system's limit of 128 KiB
  // for one argument.
  const std::vector<std::uint32_t> many_times_page_one(70000, 1);
  // Each entry is a digit and a comma, so the list takes at least 140,000 bytes against the
  // 131,072 allowed for one argument. Naming page 1 over and over must be accepted and must not
  // add pages.
  auto rotated = invoke("rotate_pages", {{"filePath", input}, {"pages", many_times_page_one}, {"degrees", 90},
                                         {"outputPath", out}});
  ASSERT_TRUE(rotated.ok) << rotated.body;
  EXPECT_EQ(pdf_page_count(out), 1);

  // 200 KiB of "z" passes the limit by itself. The last line is text that does stand on the page:
  // if the search text were split at its newline, "Page 1" would match and the count below would
  // not be 0.
  const std::string long_text = std::string(200 * 1024, 'z') + "\nPage 1";
  auto redacted = invoke("redact_pdf", {{"filePath", input}, {"outputPath", out}, {"searchText", long_text}});
  ASSERT_TRUE(redacted.ok) << redacted.body;
  EXPECT_EQ(Json::parse(redacted.body)["total_redacted"], 0);
  EXPECT_EQ(pdf_page_texts(out), std::vector<std::string>{"Page 1"});
}

// The refusal must come from the check of the arguments, name the argument at fault, and leave the
// scratch folder exactly as it was. The cases cover input files, output files, output folders and
// paths inside lists.
TEST(HostileInput, PathsHoldingANulAreRefusedBeforeAnythingIsMade) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), image = scratch.path("img.png");
  make_numbered_pdf(input, 1);
  make_numbered_pdf(scratch.path("good.pdf"), 1);
  // The content is no image, so a command that read the file would report something other than the
  // expected NUL refusal.
  write_file(image, "not read");
  // The explicit length 1 keeps the NUL. Built from the literal alone the string would be empty
  // and no case would hold a NUL.
  const std::string nul("\0", 1);
  // The system would end each path at its NUL: "out.pdf" would be written
  // while the reply names another file, a folder would be made under the cut name.
  const std::string cut_output = scratch.path("out.pdf") + nul + ".evil";
  // For merge_pdfs and images_to_pdf the NUL sits in an item of a list, and the reply is expected
  // to name the list's key.
  struct Case {
    std::string command;
    Json args;
    std::string key;  // the argument that holds the NUL
  } cases[] = {
      {"compress_pdf", {{"filePath", input}, {"outputPath", cut_output}}, "outputPath"},
      {"crop_pdf",
       {{"filePath", input}, {"outputPath", cut_output}, {"crop", {0, 0, 1, 1}}, {"applyTo", "all"}},
       "outputPath"},
      {"images_to_pdf", {{"imagePaths", {image + nul + ".jpg"}}, {"outputPath", scratch.path("images.pdf")}},
       "imagePaths"},
      {"split_pdf", {{"filePath", input}, {"outputDir", scratch.path("pages") + nul + "x"}}, "outputDir"},
      {"pdf_to_images",
       {{"filePath", input}, {"outputDir", scratch.path("images") + nul + "x"}, {"format", "png"}, {"dpi", 72}},
       "outputDir"},
      {"merge_pdfs", {{"filePaths", {input, scratch.path("good.pdf") + nul}}, {"outputPath", scratch.path("m.pdf")}},
       "filePaths"},
      {"get_page_count", {{"filePath", input + nul + "x"}}, "filePath"},
      {"read_file_base64", {{"filePath", input + nul}}, "filePath"},
      {"read_pdf_preview", {{"filePath", input + nul}}, "filePath"},
  };
  // Taken after the fixtures are written, so whatever is new at the end was made by one of the
  // commands.
  const auto before = folder_entries(scratch.root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = invoke(c.command, c.args);
    ASSERT_FALSE(reply.ok) << reply.body;
    EXPECT_TRUE(starts_with(reply.body, "invalid args `" + c.key + "` for command `" + c.command + "`: "))
        << reply.body;
    EXPECT_NE(reply.body.find("expected a path without NUL characters"), std::string::npos) << reply.body;
  }
  // Comparing the full set of names catches a file or folder under a cut name as well as one under
  // the name that was asked for.
  EXPECT_EQ(folder_entries(scratch.root()), before);
}

// A helper killed by a signal has no exit code and here no error output either, so the reply must
// explain the end by itself, after the command's usual opening words.
TEST(HostileInput, HelperEndedByASignalIsNamedInTheMessage) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  make_numbered_pdf(input, 1);
  // An interpreter that crashes before writing a word of explanation.
  const Settings crashing = with_python(fake_program(scratch, "python3", "kill -SEGV $$"));
  const std::string note = "Chương trình python3 đã dừng đột ngột: tín hiệu SIGSEGV (11, Segmentation fault).";
  struct Case {
    std::string command;
    Json args;
    std::string message;  // the reply begins with it
  } cases[] = {
      {"add_watermark",
       {{"filePath", input}, {"text", "NHÁP"}, {"fontSize", 48}, {"opacity", 0.3}, {"rotation", 45},
        {"outputPath", out}},
       "Lỗi thêm watermark: "},
      {"pdf_to_images", {{"filePath", input}, {"outputDir", scratch.path("images")}, {"format", "png"}, {"dpi", 72}},
       "Lỗi khi render PDF: "},
      {"compare_pdf", {{"fileA", input}, {"fileB", input}}, "Lỗi compare: "},
  };
  // Each expected start is the command's own opening, which already ends in a colon and a blank,
  // followed directly by the shared note.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = invoke(c.command, c.args, crashing);
    ASSERT_FALSE(reply.ok) << reply.body;
    EXPECT_TRUE(starts_with(reply.body, c.message + note)) << reply.body;
  }
}

// Runs two commands that write to the same long name, extract_pages with default settings and
// compress_pdf with the python chosen below.
TEST(HostileInput, OutputNamesUpToTheSystemsLimitWork) {
  Scratch scratch;
  const std::string input = scratch.path("in.pdf");
  make_numbered_pdf(input, 2);
  // 80 Vietnamese letters of 3 bytes and ".pdf": 244 bytes, near the limit of 255.
  std::string name;
  for (int i = 0; i < 80; ++i) name += "ặ";
  // This leaves 11 bytes to the limit, so a temporary name made by adding more than that to the
  // output's name could not be created.
  name += ".pdf";
  const std::string out = scratch.path(name);
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  for (const auto& [command, args, settings] :
       {std::tuple{std::string("extract_pages"), Json{{"filePath", input}, {"pagesToExtract", {2}}, {"outputPath", out}},
                   Settings{}},
        std::tuple{std::string("compress_pdf"), Json{{"filePath", input}, {"outputPath", out}}, in_process}}) {
    SCOPED_TRACE(command);
    // Without this, compress_pdf would find the file extract_pages made and could seem to work
    // without writing. Removing a file that is not there, as in the first round, is no error.
    std::filesystem::remove(out);
    auto reply = invoke(command, args, settings);
    ASSERT_TRUE(reply.ok) << reply.body;
    // Taking page 2 out of two pages leaves 1, while compressing keeps 2, so the counts also tell
    // the two results apart.
    EXPECT_EQ(pdf_page_count(out), command == "extract_pages" ? 1 : 2);
  }
}

}  // namespace
}  // namespace zarvo::test
