// Hand-built hostile PDFs through every path that walks a document in this
// process: none may crash the program (a crash here ends the test program),
// and none may pass for a document without pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/process.h"
#include "support/crafted_pdfs.h"
#include "support/page_probes.h"
#include "support/page_tool_fixtures.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

// Every command that loads the input in this process, with the arguments
// that make it do its whole work on `input`; outputs go to `out`.
std::vector<std::pair<std::string, Json>> in_process_calls(const std::string& input, const Scratch& scratch) {
  const std::string out = scratch.path("out.pdf");
  return {
      {"compress_pdf", {{"filePath", input}, {"outputPath", out}}},
      {"repair_pdf", {{"filePath", input}, {"outputPath", out}}},
      {"crop_pdf", {{"filePath", input}, {"outputPath", out}, {"crop", {0, 0, 0.5, 0.5}}, {"applyTo", "all"}}},
      {"convert_to_pdfa", {{"filePath", input}, {"outputPath", out}, {"level", {{"part", 2}, {"conformance", "B"}}}}},
      {"merge_pdfs", {{"filePaths", {input, input}}, {"outputPath", out}}},
      {"extract_pages", {{"filePath", input}, {"pagesToExtract", {1}}, {"outputPath", out}}},
      {"remove_pages", {{"filePath", input}, {"pagesToRemove", {2}}, {"outputPath", out}}},
      {"add_page_numbers",
       {{"filePath", input}, {"position", "bottom-center"}, {"formatStr", "{n}"}, {"fontSize", 10},
        {"startNumber", 1}, {"outputPath", out}}},
      {"split_pdf", {{"filePath", input}, {"outputDir", scratch.path("pages")}}},
  };
}

bool mentions(const Reply& reply, const std::string& text) { return reply.body.find(text) != std::string::npos; }

TEST(CraftedPdf, PageTreeNestedTooDeeplyIsRefusedByEveryPath) {
  Scratch scratch;
  const std::string input = scratch.path("deep-tree.pdf");
  make_deep_page_tree_pdf(input, 30000);
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  for (const auto& [command, args] : in_process_calls(input, scratch)) {
    SCOPED_TRACE(command);
    auto reply = invoke(command, args, in_process);
    ASSERT_FALSE(reply.ok) << reply.body;
    // Repair reads what it can and finds no page it could keep.
    if (command != "repair_pdf") {
      EXPECT_TRUE(mentions(reply, "lồng quá sâu")) << reply.body;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.path("out.pdf")));

  // The page count walks the tree too (the script it then asks may crash on
  // it; the whole load refuses it).
  auto reply = invoke("get_page_count", {{"filePath", input}});
  ASSERT_FALSE(reply.ok) << reply.body;
  EXPECT_TRUE(mentions(reply, "lồng quá sâu")) << reply.body;
}

TEST(CraftedPdf, ObjectChainTooDeepToCopyIsRefusedWhereAPageIsCopied) {
  Scratch scratch;
  const std::string input = scratch.path("deep-chain.pdf");
  make_deep_object_chain_pdf(input, 100000);
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  for (const auto& [command, args] : in_process_calls(input, scratch)) {
    SCOPED_TRACE(command);
    auto reply = invoke(command, args, in_process);
    if (command == "merge_pdfs" || command == "extract_pages" || command == "split_pdf") {
      ASSERT_FALSE(reply.ok) << reply.body;
      EXPECT_TRUE(mentions(reply, "lồng quá sâu")) << reply.body;
    } else if (command == "remove_pages") {
      EXPECT_FALSE(reply.ok) << "page 2 of a one-page file";
    } else {
      // Rewriting the document walks no chain recursively.
      EXPECT_TRUE(reply.ok) << reply.body;
    }
  }
}

TEST(CraftedPdf, LoopingPageTreeIsRefusedNeverCountedAsNoPages) {
  Scratch scratch;
  const std::string input = scratch.path("loop.pdf");
  make_looping_page_tree_pdf(input);
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  for (const auto& [command, args] : in_process_calls(input, scratch)) {
    SCOPED_TRACE(command);
    auto reply = invoke(command, args, in_process);
    if (command == "repair_pdf") {
      // Repair rebuilds the tree from the pages it can reach.
      ASSERT_TRUE(reply.ok) << reply.body;
      EXPECT_EQ(Json::parse(reply.body)["pages_recovered"], 1);
      EXPECT_EQ(pdf_page_count(scratch.path("out.pdf")), 1);
      std::filesystem::remove(scratch.path("out.pdf"));
      continue;
    }
    ASSERT_FALSE(reply.ok) << reply.body;
    EXPECT_TRUE(mentions(reply, "lặp vòng")) << reply.body;
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.path("out.pdf")));
  EXPECT_TRUE(!std::filesystem::exists(scratch.path("pages")) || std::filesystem::is_empty(scratch.path("pages")));
  // The page count walks the tree, whatever its top declares.
  auto count = invoke("get_page_count", {{"filePath", input}});
  ASSERT_FALSE(count.ok) << count.body;
  EXPECT_TRUE(mentions(count, "lặp vòng")) << count.body;

  // The scripts' pikepdf refuses it too, so the tools with a fallback end the same way.
  for (const auto& [command, args] : in_process_calls(input, scratch)) {
    if (command != "add_page_numbers" && command != "split_pdf") continue;
    SCOPED_TRACE(command + " with pikepdf");
    auto reply = invoke(command, args);
    ASSERT_FALSE(reply.ok) << reply.body;
    EXPECT_TRUE(mentions(reply, "lặp vòng")) << reply.body;
  }
}

// A lenient reader reads this file with another key length than the one its
// encryption dictionary states; an output encrypted under the stated one
// would be unreadable to everybody, whatever the tool reports.
TEST(CraftedPdf, RewriteOfEncryptionStatingAnUnusableKeyLengthStaysReadable) {
  Scratch scratch;
  const std::string input = scratch.path("rc4.pdf");
  make_rc4_pdf_stating_zero_key_length(input, 3);
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  const std::vector<std::string> pages = {"Page 1", "Page 2", "Page 3"};
  for (const auto& [command, args] : in_process_calls(input, scratch)) {
    if (command == "convert_to_pdfa") continue;  // refuses encrypted files
    for (const bool with_script : {false, true}) {
      if (with_script && command != "add_page_numbers" && command != "split_pdf") continue;
      SCOPED_TRACE(command + (with_script ? " with pikepdf" : ""));
      auto reply = invoke(command, args, with_script ? Settings{} : in_process);
      ASSERT_TRUE(reply.ok) << reply.body;
      std::vector<std::string> outputs;
      if (command == "split_pdf") {
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path("pages"))) {
          outputs.push_back(entry.path());
        }
      } else {
        outputs.push_back(scratch.path("out.pdf"));
      }
      for (const auto& output : outputs) {
        EXPECT_TRUE(qpdf_check_clean(output)) << output;
        for (const auto& text : pdf_page_texts(output)) {
          EXPECT_NE(text.find("Page "), std::string::npos) << output << ": " << text;
        }
      }
      if (command == "compress_pdf" || command == "repair_pdf" || command == "crop_pdf") {
        EXPECT_EQ(pdf_page_count(outputs.front()), 3);
      }
      std::filesystem::remove_all(scratch.path("pages"));
      std::filesystem::remove(scratch.path("out.pdf"));
    }
  }
}

// A defect the input already had is the input's: every tool carries it
// alike. One a tool adds is refused, in words that name no internal path.
TEST(CraftedPdf, OutputCheckHoldsOnlyTheToolsOwnDefectsAgainstIt) {
  Scratch scratch;
  const std::string stamped = scratch.path("stamped.pdf"), locked = scratch.path("locked.pdf");
  const std::string out = scratch.path("out.pdf");
  make_stray_hash_name_pdf(stamped);
  ProcessSpec encrypt;
  encrypt.program = "qpdf";
  encrypt.args = {"--encrypt", "u", "o", "256", "--", stamped, locked};
  auto encrypted = run_process(encrypt);
  ASSERT_TRUE(encrypted.ok() && encrypted->exit_code != 2);  // 3: it warns of the names
  const std::vector<std::pair<std::string, Json>> calls = {
      {"rotate_pages", {{"filePath", stamped}, {"pages", Json::array()}, {"degrees", 90}, {"outputPath", out}}},
      {"reorder_pages", {{"filePath", stamped}, {"newOrder", {2, 1}}, {"outputPath", out}}},
      {"apply_pdf_edits", {{"filePath", stamped}, {"annotationsJson", "[]"}, {"outputPath", out}}},
      {"protect_pdf",
       {{"filePath", stamped}, {"userPassword", "u"}, {"ownerPassword", "o"}, {"allowPrinting", true},
        {"allowCopying", false}, {"outputPath", out}}},
      {"unlock_pdf", {{"filePath", locked}, {"password", "u"}, {"outputPath", out}}},
      {"compress_pdf", {{"filePath", stamped}, {"outputPath", out}}},
      {"crop_pdf", {{"filePath", stamped}, {"outputPath", out}, {"crop", {0, 0, 1, 1}}, {"applyTo", "all"}}},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    auto reply = invoke(command, args);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(pdf_page_count(out, command == "protect_pdf" ? "u" : ""), 2);
    std::filesystem::remove(out);
  }

  // A script that reports success over a file with such names, made from a
  // clean input.
  const std::string clean = scratch.path("clean.pdf");
  make_numbered_pdf(clean, 2);
  const std::string python = fake_program(scratch, "python3", "cp '" + stamped + "' \"$4\"\necho OK:2\n");
  auto reply = invoke("rotate_pages", {{"filePath", clean}, {"pages", Json::array()}, {"degrees", 90}, {"outputPath", out}},
                      with_python(python));
  ASSERT_FALSE(reply.ok);
  EXPECT_TRUE(mentions(reply, "stray #")) << reply.body;
  EXPECT_FALSE(mentions(reply, "/proc/")) << reply.body;
  EXPECT_FALSE(mentions(reply, scratch.root())) << reply.body;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace zarvo::test
