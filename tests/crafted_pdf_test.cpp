// Hand-built hostile PDFs through every path that walks a document in this
// process: none may crash the program (a crash here ends the test program),
// and none may pass for a document without pages.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <stdexcept>

#include "lib/process.h"
#include "lib/stream_limits.h"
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

// The most memory this process held while `run` ran, in MiB.
long peak_mib_during(const std::function<void()>& run) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak starts again from what is held now
  }
  run();
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6)) / 1024;
  ADD_FAILURE() << "no VmHWM in /proc/self/status";
  return 0;
}

// The filters and stored bytes of the file's images.
std::vector<std::pair<std::string, std::string>> stored_images(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  std::vector<std::pair<std::string, std::string>> images;
  for (auto& object : pdf.getAllObjects()) {
    if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
    auto raw = object.getRawStreamData();
    images.emplace_back(object.getDict().getKey("/Filter").unparse(),
                        std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()));
  }
  return images;
}

TEST(CraftedPdf, StreamDecodingPastTheCapLeavesTheStreamAsStored) {
  Scratch scratch;
  const std::string input = scratch.path("bomb.pdf");
  make_flate_bomb_pdf(input, kMaxDecodedStreamBytes + (std::uint64_t{64} << 20));
  const auto stored = stored_images(input);
  ASSERT_EQ(stored.size(), 1u);
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  for (const auto& [command, args] : in_process_calls(input, scratch)) {
    // Compress and repair decode streams themselves; the others hand the
    // document to the writer, as extract does (crop writes streams as they
    // are stored, and the file has one page to remove).
    if (command != "compress_pdf" && command != "repair_pdf" && command != "extract_pages" &&
        command != "add_page_numbers" && command != "convert_to_pdfa")
      continue;
    SCOPED_TRACE(command);
    Reply reply;
    const long peak = peak_mib_during([&] { reply = invoke(command, args, in_process); });
    ASSERT_TRUE(reply.ok) << reply.body;
    // Decoded whole, the image alone would take 320 MiB.
    EXPECT_LT(peak, 200) << "MiB";
    EXPECT_EQ(pdf_page_count(scratch.path("out.pdf")), 1);
    EXPECT_EQ(stored_images(scratch.path("out.pdf")), stored);
  }
}

// zlib's stored form of `bytes` (level 0): as long as the bytes, so only
// decoding tells how far it goes.
std::string zlib_stored(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                bytes.size(), 0) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

TEST(CraftedPdf, WritingDecodesAtMostAFewLimitsWorthToFindStreamsPastTheLimit) {
  // With a limit of 1 MiB: a bomb past it, then streams of 768 KiB that
  // only decoding tells apart from bombs.
  const std::uint64_t limit = 1 << 20;
  QPDF pdf;
  pdf.emptyPDF();
  auto flate = [&](const std::string& data, int layers) {
    auto stream = pdf.newStream(data);
    auto filters = QPDFObjectHandle::newArray();
    for (int i = 0; i < layers; ++i) filters.appendItem(QPDFObjectHandle::newName("/FlateDecode"));
    stream.replaceDict(QPDFObjectHandle::parse("<< /Length " + std::to_string(data.size()) + " >>"));
    stream.getDict().replaceKey("/Filter", filters);
    return stream;
  };
  auto bomb = flate(zlib_stored(zlib_stored(std::string(2 << 20, '\0'))), 2);
  std::vector<QPDFObjectHandle> doubtful;
  for (int i = 0; i < 6; ++i) doubtful.push_back(flate(zlib_stored(std::string(768 << 10, 'x')), 1));
  keep_oversized_streams_encoded(pdf, limit);
  EXPECT_FALSE(bomb.getFilterOnWrite());
  // 1 MiB for the bomb, then 768 KiB each: the first four fit the budget
  // of 4 MiB and are decoded as usual; the last comes after it, untried.
  ASSERT_EQ(kDecodingBudgetInLimits, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(doubtful[i].getFilterOnWrite()) << i;
  EXPECT_FALSE(doubtful[5].getFilterOnWrite());
}

TEST(CraftedPdf, ObjectStreamDecodingPastTheCapIsRefused) {
  Scratch scratch;
  const std::string small = scratch.path("small-padding.pdf"), bomb = scratch.path("bomb.pdf");
  make_object_stream_bomb_pdf(small, 1 << 20);
  make_object_stream_bomb_pdf(bomb, kMaxDecodedStreamBytes + (std::uint64_t{64} << 20));
  const std::string out = scratch.path("out.pdf");
  const Json args = {{"filePath", small}, {"pagesToExtract", {1}}, {"outputPath", out}};
  const Settings in_process = with_python(python_without_pikepdf(scratch));
  auto reply = invoke("extract_pages", args, in_process);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(pdf_page_count(out), 1);

  Json bomb_args = args;
  bomb_args["filePath"] = bomb;
  std::filesystem::remove(out);
  const long peak = peak_mib_during([&] { reply = invoke("extract_pages", bomb_args, in_process); });
  ASSERT_FALSE(reply.ok) << reply.body;
  EXPECT_TRUE(mentions(reply, "luồng đối tượng (/ObjStm) 4 giải nén ra hơn 256 MB")) << reply.body;
  EXPECT_LT(peak, 200) << "MiB";
  EXPECT_FALSE(std::filesystem::exists(out));

  // The count reads the text of the stream that holds a page; no script
  // decodes it after the refusal.
  EXPECT_EQ(invoke("get_page_count", {{"filePath", small}}).body, "1");
  const long count_peak = peak_mib_during([&] { reply = invoke("get_page_count", {{"filePath", bomb}}, in_process); });
  ASSERT_FALSE(reply.ok) << reply.body;
  EXPECT_TRUE(mentions(reply, "luồng đối tượng (/ObjStm) 4 giải nén ra hơn 256 MB")) << reply.body;
  EXPECT_LT(count_peak, 200) << "MiB";
}

// The page tools that keep form fields, with the arguments that make them
// copy or keep page 1 of a two-page `input`; outputs go to out.pdf, or the
// folder "pages" for split.
std::vector<std::pair<std::string, Json>> field_keeping_calls(const std::string& input, const Scratch& scratch) {
  const std::string out = scratch.path("out.pdf");
  return {
      {"extract_pages", {{"filePath", input}, {"pagesToExtract", {1}}, {"outputPath", out}}},
      {"split_pdf", {{"filePath", input}, {"outputDir", scratch.path("pages")}}},
      {"merge_pdfs", {{"filePaths", {input, input}}, {"outputPath", out}}},
      {"remove_pages", {{"filePath", input}, {"pagesToRemove", {2}}, {"outputPath", out}}},
      {"reorder_pages", {{"filePath", input}, {"newOrder", {2, 1}}, {"outputPath", out}}},
  };
}

std::string first_output(const std::string& command, const std::string& input, const Scratch& scratch) {
  if (command != "split_pdf") return scratch.path("out.pdf");
  return scratch.path("pages/" + std::filesystem::path(input).stem().string() + "_page_1.pdf");
}

// The levels of the field tree above the first widget of the file's pages
// (the widget counted), and whether the top of it is one of the form's
// /Fields; 0 without a widget.
std::pair<int, bool> widget_levels(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  for (auto page : pdf.getAllPages()) {
    auto annots = page.getKey("/Annots");
    if (!annots.isArray() || annots.getArrayNItems() == 0) continue;
    int levels = 0;
    auto node = annots.getArrayItem(0), top = node;
    for (; node.isDictionary(); node = node.getKey("/Parent")) ++levels, top = node;
    bool listed = false;
    for (auto& field : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems())
      listed = listed || field.getObjGen() == top.getObjGen();
    return {levels, listed};
  }
  return {0, false};
}

// The levels of the file's bookmarks, following the first child down.
int outline_levels(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  int levels = 0;
  for (auto item = pdf.getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
       item = item.getKey("/First"))
    ++levels;
  return levels;
}

// The file without its /AcroForm: the widget's /Parent chain is all that is
// left of the field tree.
void drop_form(const std::string& path) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  pdf.getRoot().removeKey("/AcroForm");
  QPDFWriter writer(pdf, (path + ".tmp").c_str());
  writer.write();
  std::filesystem::rename(path + ".tmp", path);
}

TEST(CraftedPdf, FieldTreeNestedTooDeeplyIsRefusedWithoutTryingTheScript) {
  for (const auto& [levels, with_form] : {std::pair{101, true}, {5000, true}, {100000, true}, {5000, false}}) {
    Scratch scratch;
    const std::string input = scratch.path("deep-form.pdf"), ran = scratch.path("script-ran");
    make_deep_field_tree_pdf(input, levels);
    if (!with_form) drop_form(input);
    const Settings marking = with_python(fake_program(scratch, "python", "touch '" + ran + "'; exit 1"));
    for (const auto& [command, args] : field_keeping_calls(input, scratch)) {
      SCOPED_TRACE(command + " at " + std::to_string(levels) + " levels" + (with_form ? "" : ", no /AcroForm"));
      auto reply = invoke(command, args, marking);
      ASSERT_FALSE(reply.ok) << reply.body;
      EXPECT_TRUE(mentions(reply, "Không thể mở file")) << reply.body;
      EXPECT_TRUE(mentions(reply, "cây trường biểu mẫu (/AcroForm) lồng quá sâu (hơn 100 cấp)")) << reply.body;
      EXPECT_FALSE(std::filesystem::exists(ran));
      EXPECT_FALSE(std::filesystem::exists(first_output(command, input, scratch)));
    }
  }
}

TEST(CraftedPdf, FieldTreeAtTheDepthLimitKeepsItsField) {
  Scratch scratch;
  const std::string input = scratch.path("deep-form.pdf");
  make_deep_field_tree_pdf(input, 100);
  for (const auto& [command, args] : field_keeping_calls(input, scratch)) {
    SCOPED_TRACE(command);
    auto reply = invoke(command, args);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(widget_levels(first_output(command, input, scratch)), std::make_pair(100, true));
  }
}

TEST(CraftedPdf, BookmarksNestedTooDeeplyAreRefusedWhereTheyAreKept) {
  Scratch scratch;
  const std::string deep = scratch.path("deep-outline.pdf"), limit = scratch.path("outline-at-limit.pdf");
  make_deep_outline_pdf(deep, 101);
  make_deep_outline_pdf(limit, 100);
  const std::string ran = scratch.path("script-ran");
  const Settings marking = with_python(fake_program(scratch, "python", "touch '" + ran + "'; exit 1"));
  for (const auto& [command, args] : field_keeping_calls(deep, scratch)) {
    SCOPED_TRACE(command);
    auto reply = invoke(command, args, marking);
    if (command == "remove_pages" || command == "reorder_pages") {
      ASSERT_FALSE(reply.ok) << reply.body;
      EXPECT_TRUE(mentions(reply, "cây bookmark (/Outlines) lồng quá sâu (hơn 100 cấp)")) << reply.body;
      EXPECT_FALSE(std::filesystem::exists(ran));
    } else {
      EXPECT_TRUE(reply.ok) << reply.body;  // these carry no bookmarks
    }
  }
  for (const auto& [command, args] : field_keeping_calls(limit, scratch)) {
    if (command != "remove_pages" && command != "reorder_pages") continue;
    SCOPED_TRACE(command + " at the limit");
    auto reply = invoke(command, args);
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(outline_levels(scratch.path("out.pdf")), 100);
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

// A page tree the library refuses on purpose is the answer: no helper reads
// it after the refusal (the scripts' readers recurse and die on the deep
// one), and a tool whose script goes first sees it end without a signal.
TEST(CraftedPdf, RefusedPageTreeIsFinalAndNoHelperDiesOnIt) {
  Scratch scratch;
  const std::string deep = scratch.path("deep-tree.pdf"), looping = scratch.path("loop.pdf");
  make_deep_page_tree_pdf(deep, 30000);
  make_looping_page_tree_pdf(looping);
  const std::string statuses = scratch.path("python-exits");
  // The real interpreter, each exit status noted (128 + N: killed by signal N).
  const Settings noting = with_python(
      fake_program(scratch, "python", "/usr/bin/python3 \"$@\"; status=$?; echo $status >> '" + statuses +
                                          "'; exit $status"));
  for (const auto& [input, names] : {std::pair{deep, "lồng quá sâu"}, {looping, "lặp vòng"}}) {
    auto calls = in_process_calls(input, scratch);
    const std::string out = scratch.path("out.pdf");
    calls.push_back({"get_page_count", {{"filePath", input}}});
    calls.push_back({"reorder_pages", {{"filePath", input}, {"newOrder", {1}}, {"outputPath", out}}});
    calls.push_back({"protect_pdf",
                     {{"filePath", input}, {"userPassword", "u"}, {"ownerPassword", "o"}, {"allowPrinting", true},
                      {"allowCopying", true}, {"outputPath", out}}});
    calls.push_back({"unlock_pdf", {{"filePath", input}, {"password", ""}, {"outputPath", out}}});
    for (const auto& [command, args] : calls) {
      if (command == "repair_pdf") continue;  // rebuilds the tree from the pages it reaches
      SCOPED_TRACE(command + " on " + input);
      std::filesystem::remove(statuses);
      auto reply = invoke(command, args, noting);
      ASSERT_FALSE(reply.ok) << reply.body;
      if (command == "add_page_numbers") {
        // Its script goes first; it refuses the tree itself.
        std::istringstream exits(read_whole_file(statuses));
        for (int status; exits >> status;) EXPECT_LT(status, 128);
        continue;
      }
      EXPECT_TRUE(mentions(reply, names)) << reply.body;
      EXPECT_FALSE(std::filesystem::exists(statuses)) << read_whole_file(statuses);
    }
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
