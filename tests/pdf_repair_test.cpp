/*
 * Tests the `repair_pdf` command end to end: each test writes a PDF into a scratch folder, damages
 * or reshapes it, runs the command, and judges the reply and the output file separately. Damage is
 * done on the raw bytes of a small generated file, so the edits depend on its object order and on
 * its text being uncompressed. Success means the expected page texts in order and an output that
 * passes the qpdf check. Failure means an exact or prefixed message and an output path left as it
 * was.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <functional>

#include "commands/shared/pdf_rewrite.h"
#include "support/page_probes.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

Reply repair(const std::string& in, const std::string& out) {
  return invoke("repair_pdf", {{"filePath", in}, {"outputPath", out}});
}

// Gives 0 when the path has no metadata, so a missing file shows up as a size mismatch rather than
// a crash.
std::uint64_t file_size(const std::string& path) {
  auto metadata = path_metadata(path);
  return metadata ? static_cast<std::uint64_t>(metadata->st_size) : 0;
}

// The bytes of an uncompressed three-page file ("Page 1" ... "Page 3"),
// objects in order: catalog, page tree, the three pages, then their
// contents, then the cross-reference table and trailer.
std::string three_pages(const Scratch& scratch) {
  // The source file stays in the scratch folder under this name, so callers use other names for
  // their own files.
  auto path = scratch.path("source.pdf");
  make_numbered_pdf(path, 3);
  return read_whole_file(path);
}

// Keeps everything before the first `marker`, plus `extra` bytes of the marker itself. A missing
// marker throws, since a case that damaged nothing would pass without testing anything.
std::string cut_before(const std::string& bytes, const std::string& marker, size_t extra = 0) {
  auto at = bytes.find(marker);
  if (at == std::string::npos) throw std::runtime_error("fixture lacks " + marker);
  return bytes.substr(0, at + extra);
}

// `texts` also sets the expected page count. An empty string in it stands for a page that comes
// back without its text, while a lost page has no entry.
struct Damage {
  const char* name;
  std::function<std::string(const std::string&)> apply;
  std::vector<std::string> texts;  // of the pages that must come back
};

TEST(RepairPdf, RecoversDamagedFiles) {
  const std::vector<std::string> all = {"Page 1", "Page 2", "Page 3"};
  const Damage cases[] = {
      {"object offsets all wrong",
       [](const std::string& b) { return "%PDF-1.3\n% forty bytes of padding......\n" + b.substr(9); }, all},
      {"cross-reference table garbled",
       [](const std::string& b) {
         // The first "xref" is the table itself, because "startxref" comes after it. The trailer
         // is kept, so only the table is unusable.
         auto at = b.find("xref");
         return b.substr(0, at) + "xref\n0 10\nthis is not a table\n" + b.substr(b.find("trailer"));
       },
       all},
      {"no cross-reference table or trailer", [](const std::string& b) { return cut_before(b, "xref"); }, all},
      {"cut inside the last page's content",
       [](const std::string& b) { return cut_before(b, "(Page 3)", 2); },
       {"Page 1", "Page 2", ""}},
      {"last page's object destroyed",
       [](const std::string& b) {
         // Object 5 is the last page, after the catalog (1), the page tree (2) and pages 3 and 4.
         // "garbage" is seven bytes like "5 0 obj", so every other object keeps its offset and
         // only this one is lost.
         auto at = b.find("5 0 obj");
         return b.substr(0, at) + "garbage" + b.substr(at + 7);
       },
       {"Page 1", "Page 2"}},
  };
  Scratch scratch;
  const std::string good = three_pages(scratch);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both names are reused by each case, so from the second case on the output path already holds
    // the previous result.
    auto in = scratch.path("damaged.pdf"), out = scratch.path("repaired.pdf");
    write_file(in, c.apply(good));
    auto reply = repair(in, out);
    ASSERT_TRUE(reply.ok) << reply.body;
    auto result = Json::parse(reply.body);
    const auto pages = static_cast<std::uint32_t>(c.texts.size());
    EXPECT_EQ(result["pages_recovered"], pages);
    EXPECT_EQ(pdf_page_count(out), static_cast<int>(pages));
    EXPECT_EQ(pdf_page_texts(out), c.texts);
    EXPECT_TRUE(qpdf_check_clean(out)) << "the repaired file still has faults";
    EXPECT_EQ(result["original_size"], file_size(in));
    EXPECT_EQ(result["repaired_size"], file_size(out));
    EXPECT_EQ(result["message"], "Đã sửa chữa PDF thành công! Khôi phục " + std::to_string(pages) + " trang (" +
                                     format_file_size(file_size(in)) + " → " + format_file_size(file_size(out)) + ")");
  }
}

// Pages that inherited their box, resources and rotation from the tree keep
// them when the tree is rebuilt.
TEST(RepairPdf, KeepsInheritedPageAttributes) {
  Scratch scratch;
  auto in = scratch.path("in.pdf"), out = scratch.path("out.pdf");
  FixtureOptions options;
  options.inherit_from_root = true;
  options.root_rotate = 90;
  make_pdf(in, {fixture_page("One", {0, 0, 595, 842}), fixture_page("Two", {0, 0, 595, 842})}, options);
  auto reply = repair(in, out);
  ASSERT_TRUE(reply.ok) << reply.body;
  for (int page = 1; page <= 2; ++page) {
    EXPECT_EQ(pdf_media_box(out, page), (std::vector<double>{0, 0, 595, 842}));
    EXPECT_EQ(pdf_rotation(out, page), 90);
  }
  EXPECT_EQ(pdf_page_texts(out), (std::vector<std::string>{"One", "Two"}));
}

TEST(RepairPdf, NothingRecoverableWritesNothing) {
  Scratch scratch;
  auto out = scratch.path("out.pdf");
  write_file(out, "earlier file");

  auto garbage = scratch.path("garbage.pdf");
  write_file(garbage, std::string(3000, '\x07'));
  auto unreadable = repair(garbage, out);
  EXPECT_FALSE(unreadable.ok);
  // `rfind` with position 0 matches only at the start, so this checks the prefix and leaves the
  // detail after it open.
  EXPECT_EQ(unreadable.body.rfind("Không thể đọc file PDF — file có thể bị hỏng nặng: ", 0), 0u) << unreadable.body;

  // Loads, but its page tree is empty or leads only to missing objects.
  auto empty_tree = scratch.path("empty_tree.pdf");
  make_numbered_pdf(empty_tree, 2);
  modify_pdf(empty_tree, [](QPDF& pdf) {
    auto tree = pdf.getRoot().getKey("/Pages");
    // The two-page file has no object 999, so the tree's only child resolves to null and no page
    // can be reached.
    tree.replaceKey("/Kids", QPDFObjectHandle::parse(&pdf, "[ 999 0 R ]"));
  });
  auto no_pages = repair(empty_tree, out);
  EXPECT_FALSE(no_pages.ok);
  EXPECT_EQ(no_pages.body, "Không thể khôi phục trang nào từ file PDF này.");

  EXPECT_EQ(repair(scratch.path("none.pdf"), out).body, "File không tồn tại: " + scratch.path("none.pdf"));
  // One check at the end covers all three failed calls, since each was given this same output
  // path.
  EXPECT_EQ(read_whole_file(out), "earlier file");
}

TEST(RepairPdf, OutputMayReplaceTheInput) {
  Scratch scratch;
  auto path = scratch.path("doc.pdf");
  write_file(path, cut_before(three_pages(scratch), "xref"));
  auto reply = repair(path, path);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(pdf_page_texts(path), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
  EXPECT_TRUE(qpdf_check_clean(path));
}

}  // namespace
}  // namespace zarvo::test
