#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/crafted_pdfs.h"
#include "support/image_fixtures.h"
#include "support/image_probe.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"
#include "commands/shared/page_helpers.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;

// Points the system's temporary folder at a scratch folder for one test, so
// the test sees every folder a command makes there.
class TempRootScope {
 public:
  explicit TempRootScope(const std::string& root) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", root.c_str(), 1);
  }
  ~TempRootScope() {
    if (old_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// A page of the given size in points showing its text.
FixturePage sized_page(const std::string& text, double width, double height) {
  FixturePage page;
  page.text = text;
  page.media_box = {0, 0, width, height};
  return page;
}

bool is_empty_folder(const std::string& folder) { return fs::is_empty(folder); }

// The processes this test program started that still run.
std::vector<pid_t> running_children() {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = read_whole_file(entry.path().string() + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size() || stat[close + 2] == 'Z') continue;
    if (std::atoi(stat.c_str() + close + 4) == ::getpid()) children.push_back(std::stoi(entry.path().filename()));
  }
  return children;
}

Json thumbnail_args(const std::string& input, std::optional<int> first, std::optional<int> last, int width) {
  Json args = {{"filePath", input}, {"thumbnailWidth", width}};
  if (first) args["firstPage"] = *first;
  if (last) args["lastPage"] = *last;
  return args;
}

// One page image record: its page, its size in pixels, and a PNG of that size.
void expect_page_image(const Json& t, int page, int width, double height) {
  SCOPED_TRACE("page " + std::to_string(page));
  EXPECT_EQ(t["page"], page);
  EXPECT_EQ(t["width"], width);
  EXPECT_NEAR(t["height"].get<double>(), height, 1.0);
  ImageProbe image = probe_image(decode_base64(t["base64"].get<std::string>()));
  EXPECT_EQ(image.kind, "png");
  EXPECT_EQ(image.width, t["width"]);
  EXPECT_EQ(image.height, t["height"]);
}

TEST(PageThumbnails, RendersEveryPageAtTheRequestedWidth) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  // Letter, A4 and a landscape page: the height follows each page's shape.
  make_pdf(input, {sized_page("One", 612, 792), sized_page("Two", 595, 842), sized_page("Three", 842, 595)});
  std::string temp_root = scratch.path("tmp");
  fs::create_directory(temp_root);
  TempRootScope scope(temp_root);

  struct Case {
    std::optional<Json> width;  // no key at all when empty
    int expected;
  };
  const Case cases[] = {{std::nullopt, 200}, {Json(nullptr), 200}, {Json(600), 600}, {Json(800), 800}};
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + (c.width ? c.width->dump() : "absent"));
    Json args = {{"filePath", input}};
    if (c.width) args["thumbnailWidth"] = *c.width;
    Reply reply = invoke("generate_page_thumbnails", args);
    ASSERT_TRUE(reply.ok) << reply.body;
    Json thumbnails = Json::parse(reply.body);
    ASSERT_EQ(thumbnails.size(), 3u);
    const double shapes[] = {792.0 / 612, 842.0 / 595, 595.0 / 842};
    for (int i = 0; i < 3; ++i) expect_page_image(thumbnails[i], i + 1, c.expected, c.expected * shapes[i]);
    EXPECT_TRUE(is_empty_folder(temp_root));
  }
}

TEST(PageThumbnails, RendersARangeWithEachImageAtItsPage) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  // Page n is 100 points wide and 10n high: at 1,000 pixels its image is 100n
  // high, so each image shows which page it is. At that width every page
  // pays for a script of its own, so the pages are shared among scripts.
  std::vector<FixturePage> pages;
  for (int n = 1; n <= 12; ++n) pages.push_back(sized_page(std::to_string(n), 100, 10.0 * n));
  make_pdf(input, pages);
  std::string temp_root = scratch.path("tmp");
  fs::create_directory(temp_root);
  TempRootScope scope(temp_root);

  struct Case {
    std::optional<int> first, last;
    int from, to;  // the pages expected; none when from > to
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1, 12}, {3, 7, 3, 7},  {10, std::nullopt, 10, 12}, {std::nullopt, 2, 1, 2},
      {5, 5, 5, 5},                        {11, 99, 11, 12}, {13, 20, 1, 0},
  };
  for (const auto& c : cases) {
    Json args = thumbnail_args(input, c.first, c.last, 1000);
    SCOPED_TRACE(args.dump());
    Reply reply = invoke("generate_page_thumbnails", args);
    ASSERT_TRUE(reply.ok) << reply.body;
    Json thumbnails = Json::parse(reply.body);
    ASSERT_EQ(thumbnails.size(), static_cast<size_t>(std::max(0, c.to - c.from + 1)));
    for (int page = c.from; page <= c.to; ++page) expect_page_image(thumbnails[page - c.from], page, 1000, 100.0 * page);
    EXPECT_TRUE(is_empty_folder(temp_root));
  }
}

// A page tree whose /Count claims more pages than it holds: the page images
// are those of the pages there are, as every page tool counts them.
TEST(PageThumbnails, DrawsThePagesTheTreeHoldsWhateverItsCountSays) {
  Scratch scratch;
  const std::string plain = scratch.path("plain.pdf"), input = scratch.path("claims-five.pdf");
  make_numbered_pdf(plain, 3);
  {
    QPDF pdf;
    pdf.processFile(plain.c_str());
    pdf.getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::newInteger(5));
    QPDFWriter writer(pdf, input.c_str());
    writer.write();
  }
  for (const auto& args : {Json{{"filePath", input}}, thumbnail_args(input, 2, std::nullopt, 100)}) {
    SCOPED_TRACE(args.dump());
    Reply reply = invoke("generate_page_thumbnails", args);
    ASSERT_TRUE(reply.ok) << reply.body;
    Json thumbnails = Json::parse(reply.body);
    ASSERT_FALSE(thumbnails.empty());
    EXPECT_EQ(thumbnails.back()["page"], 3);
  }
  Reply reply = invoke("pdf_to_images",
                       {{"filePath", input}, {"outputDir", scratch.path("images")}, {"format", "png"}, {"dpi", 20}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body)["page_count"], 3);
}

TEST(PageThumbnails, RefusesABadRange) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 3);
  struct Case {
    Json extra;
    std::string message;
  };
  const Case cases[] = {
      {{{"firstPage", 0}}, "Số trang đầu phải từ 1 trở lên."},
      {{{"firstPage", 3}, {"lastPage", 2}}, "Khoảng trang không hợp lệ: trang đầu 3 lớn hơn trang cuối 2."},
      {{{"lastPage", 0}}, "Khoảng trang không hợp lệ: trang đầu 1 lớn hơn trang cuối 0."},
      {{{"firstPage", "2"}}, "invalid args `firstPage` for command `generate_page_thumbnails`: "},
      {{{"requestId", 7}}, "invalid args `requestId` for command `generate_page_thumbnails`: "},
  };
  for (const auto& c : cases) {
    Json args = {{"filePath", input}};
    args.update(c.extra);
    SCOPED_TRACE(args.dump());
    Reply reply = invoke("generate_page_thumbnails", args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body.substr(0, c.message.size()), c.message);
  }
}

TEST(PageThumbnails, CancelEndsTheRenderingAtOnce) {
  Scratch scratch;
  std::string slow = scratch.path("slow.pdf");
  // Minutes of drawing for any renderer.
  make_slow_to_draw_pdf(slow, 64, 1000);
  const std::string cancelled = "Đã hủy tạo ảnh trang.";

  std::optional<Reply> reply;
  std::thread call([&] {
    reply = invoke("generate_page_thumbnails", {{"filePath", slow}, {"requestId", "slow-1"}});
  });
  std::vector<pid_t> helpers;
  for (int i = 0; i < 500 && helpers.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    helpers = running_children();
  }
  ASSERT_FALSE(helpers.empty()) << "no helper started";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the drawing

  auto asked = std::chrono::steady_clock::now();
  Reply cancel = invoke("cancel_page_thumbnails", {{"requestId", "slow-1"}});
  call.join();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(cancel.body, "null");
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->body, cancelled);
  for (pid_t helper : helpers) EXPECT_TRUE(process_ends(helper)) << helper;
  EXPECT_TRUE(running_children().empty());

  // Nothing of that name runs (any more, or yet): no error. A call that
  // starts after its cancel arrived never draws.
  EXPECT_EQ(invoke("cancel_page_thumbnails", {{"requestId", "slow-1"}}).body, "null");
  EXPECT_EQ(invoke("cancel_page_thumbnails", {{"requestId", "early"}}).body, "null");
  Reply late = invoke("generate_page_thumbnails", {{"filePath", slow}, {"requestId", "early"}});
  EXPECT_EQ(late.body, cancelled);
  // A call without a name, or with another one, is not touched.
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  EXPECT_TRUE(invoke("generate_page_thumbnails", {{"filePath", input}, {"requestId", "early"}}).ok);
}

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = read_whole_file(entry.path().string() + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size() || stat[close + 2] == 'Z') continue;
    if (std::atoi(stat.c_str() + close + 4) == parent) children.push_back(std::stoi(entry.path().filename()));
  }
  return children;
}

// A whole document is drawn by processes the script forks. One that dies
// (here killed, as the system's memory killer would) fails the run as a
// script that died would, and the others end with it at once.
TEST(PageThumbnails, AWorkerThatDiesFailsTheRunAndEndsTheOthers) {
  Scratch scratch;
  const std::string slow = scratch.path("slow.pdf"), slow_pages = scratch.path("slow-pages.pdf");
  make_slow_to_draw_pdf(slow, 64, 1000);  // minutes for each page
  ASSERT_EQ(std::system(("qpdf --empty --pages '" + slow + "' '" + slow + "' '" + slow + "' -- '" + slow_pages + "'")
                            .c_str()),
            0);
  const std::string died = "Chương trình python3 đã dừng đột ngột: tín hiệu SIGKILL (9, Killed).\n";
  struct Case {
    std::string command;
    Json args;
    std::string message;
  };
  const Case cases[] = {
      {"generate_page_thumbnails", {{"filePath", slow_pages}, {"thumbnailWidth", 2000}}, "Lỗi render thumbnail: " + died},
      {"pdf_to_images",
       {{"filePath", slow_pages}, {"outputDir", scratch.path("images")}, {"format", "png"}, {"dpi", 72}},
       "Lỗi khi render PDF: " + died},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::optional<Reply> reply;
    std::thread call([&] { reply = invoke(c.command, c.args); });
    std::vector<pid_t> workers;
    for (int i = 0; i < 500 && workers.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (pid_t script : running_children()) workers = children_of(script);
    }
    ASSERT_FALSE(workers.empty()) << "no worker started";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the drawing
    auto killed = std::chrono::steady_clock::now();
    ::kill(workers.front(), SIGKILL);
    call.join();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(5));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->body, c.message);
    for (pid_t worker : workers) EXPECT_TRUE(process_ends(worker)) << worker;
    EXPECT_TRUE(running_children().empty());
  }
}

TEST(PageThumbnails, HelpersYieldTheProcessorToTheWindowSaveForThePageInView) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  // The real interpreter runs the helper's script and, as it ends, notes how
  // nice it had become.
  std::string seen = scratch.path("seen");
  Settings recording;
  recording.python = fake_program(scratch, "python",
                                  std::string("script=\"$2\"; shift 2\nexec ") + ZARVO_PYTHON +
                                      " -c \"import atexit, os\natexit.register(lambda: open('" + seen +
                                      "', 'w').write(str(os.nice(0))))\n$script\" \"$@\"");
  Reply reply = invoke("generate_page_thumbnails", {{"filePath", input}}, recording);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body).size(), 1u);
  EXPECT_EQ(read_whole_file(seen), std::to_string(::nice(0) + 10));

  // Pages drawn ahead of the user yield too; the page the user looks at is
  // drawn at the window's own priority. The long-lived helper waits for the
  // next page, with the niceness it has.
  auto niceness_of = [](pid_t pid) {
    std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 0; i <= 16; ++i) fields >> field;  // the 19th field of the line
    return std::stoi(field);
  };
  const std::pair<Json, int> pages[] = {
      {{{"inView", true}}, 0},
      {Json::object(), 0},  // unsaid: in view
      {{{"inView", false}}, 10},
  };
  for (const auto& [lane, niceness] : pages) {
    SCOPED_TRACE(lane.dump());
    Json args = thumbnail_args(input, 1, 1, 200);
    args.update(lane);
    Reply page = invoke("generate_page_thumbnails", args);
    ASSERT_TRUE(page.ok) << page.body;
    auto helpers = running_children();
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_EQ(niceness_of(helpers[0]), ::nice(0) + niceness);
    end_idle_page_helpers();
  }
}

TEST(PageThumbnails, ReadsScriptLinesByTheirFields) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  // Only the first three colons separate fields: the path keeps its own.
  fs::create_directory(scratch.path("a:b"));
  std::string image = scratch.path("a:b/page.png");
  write_file(image, "PNGDATA");
  std::string missing = scratch.path("gone.png");
  Settings fake;
  fake.python = fake_program(scratch, "python",
                             "printf '%s\\n' '1:120:170:" + image + "' '2:abc:+7:" + missing +
                                 "' 'x:1:2' '' '+0:4294967296:0:" + image + "' 'DONE:3'");
  Reply reply = invoke("generate_page_thumbnails", {{"filePath", input}}, fake);
  ASSERT_TRUE(reply.ok) << reply.body;
  Json expected = Json::array({
      {{"page", 1}, {"base64", "UE5HREFUQQ=="}, {"width", 120}, {"height", 170}},
      {{"page", 2}, {"base64", ""}, {"width", 200}, {"height", 7}},
      {{"page", 0}, {"base64", "UE5HREFUQQ=="}, {"width", 200}, {"height", 0}},
  });
  EXPECT_EQ(Json::parse(reply.body), expected);
}

TEST(PageThumbnails, UsesAPrivateFolderRemovedInEveryCase) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);
  std::string temp_root = scratch.path("tmp");
  fs::create_directory(temp_root);
  TempRootScope scope(temp_root);

  // The fake records the folder it was given and how it was protected.
  std::string seen = scratch.path("seen");
  Settings recording;
  recording.python = fake_program(scratch, "python", "stat -c '%a' \"$4\" > " + seen + "; exit 1");
  Reply failed = invoke("generate_page_thumbnails", {{"filePath", input}}, recording);
  EXPECT_EQ(failed.body, "Lỗi render thumbnail: ");
  EXPECT_EQ(read_whole_file(seen), "700\n");
  EXPECT_TRUE(is_empty_folder(temp_root));

  Settings no_python;
  no_python.python = scratch.path("no-such-python");
  Reply not_started = invoke("generate_page_thumbnails", {{"filePath", input}}, no_python);
  EXPECT_EQ(not_started.body, "Không thể chạy Python: No such file or directory (os error 2)");
  EXPECT_TRUE(is_empty_folder(temp_root));
}

TEST(PageThumbnails, ReportsBadInput) {
  Scratch scratch;
  std::string temp_root = scratch.path("tmp");
  fs::create_directory(temp_root);
  TempRootScope scope(temp_root);
  std::string input = scratch.path("doc.pdf");
  make_numbered_pdf(input, 1);

  std::string missing = scratch.path("missing.pdf");
  EXPECT_EQ(invoke("generate_page_thumbnails", {{"filePath", missing}}).body, "File không tồn tại: " + missing);
  EXPECT_EQ(invoke("generate_page_thumbnails", {{"filePath", input}, {"thumbnailWidth", 2001}}).body,
            "Chiều rộng thumbnail quá lớn: tối đa 2000 pixel.");

  // The script's one-line report of what went wrong, not a traceback.
  std::string not_pdf = scratch.path("notes.pdf");
  write_file(not_pdf, "just some text\n");
  Reply broken = invoke("generate_page_thumbnails", {{"filePath", not_pdf}});
  ASSERT_FALSE(broken.ok);
  std::string prefix = "Lỗi render thumbnail: ";
  EXPECT_EQ(broken.body, prefix + "FileDataError: cannot open broken document");
  EXPECT_TRUE(is_empty_folder(temp_root));

  Settings silent;
  silent.python = fake_program(scratch, "python", "echo DONE:0");
  EXPECT_EQ(invoke("generate_page_thumbnails", {{"filePath", input}}, silent).body,
            "Không thể tạo thumbnail cho file PDF này.");
}

// True when two PNG files hold the same pixels.
bool same_pixels(const std::string& a, const std::string& b) {
  std::string check = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                      "x, y = (Image.open(p).convert('RGB') for p in sys.argv[1:]); "
                      "sys.exit(0 if x.size == y.size and x.tobytes() == y.tobytes() else 1)\" " + a + " " + b;
  return std::system(check.c_str()) == 0;
}

Reply page_request(const std::string& input, int page, int width, const Settings& settings = {}) {
  return invoke("generate_page_thumbnails", thumbnail_args(input, page, page, width), settings);
}

// Pages asked one at a time are drawn by helpers that keep running and keep
// the document open: the images are those a whole-document run makes, pixel
// for pixel, and a file replaced meanwhile is read anew.
TEST(PageThumbnails, PageRequestsShareALongLivedHelperAndGiveTheSameImages) {
  Scratch scratch;
  std::string input = scratch.path("doc.pdf");
  make_pdf(input, {sized_page("One", 612, 792), sized_page("Two", 595, 842), sized_page("Three", 842, 595)});
  Reply whole = invoke("generate_page_thumbnails", {{"filePath", input}, {"thumbnailWidth", 300}});
  ASSERT_TRUE(whole.ok) << whole.body;
  for (int page = 1; page <= 3; ++page) {
    Reply one = page_request(input, page, 300);
    ASSERT_TRUE(one.ok) << one.body;
    Json image = Json::parse(one.body);
    ASSERT_EQ(image.size(), 1u);
    Json expected = Json::parse(whole.body)[page - 1];
    EXPECT_EQ(image[0]["page"], page);
    EXPECT_EQ(image[0]["width"], expected["width"]);
    EXPECT_EQ(image[0]["height"], expected["height"]);
    std::string drawn = scratch.path("one.png"), reference = scratch.path("whole.png");
    write_file(drawn, decode_base64(image[0]["base64"].get<std::string>()));
    write_file(reference, decode_base64(expected["base64"].get<std::string>()));
    EXPECT_TRUE(same_pixels(drawn, reference)) << "page " << page;
  }
  auto helpers = running_children();
  EXPECT_FALSE(helpers.empty()) << "the helper should wait for the next page";
  EXPECT_LE(helpers.size(), 3u);
  // Past the end: no image and no error.
  EXPECT_EQ(page_request(input, 4, 300).body, "[]");

  // The same path, now a one-page landscape file: drawn from the new file.
  std::string replacement = scratch.path("new.pdf");
  make_pdf(replacement, {sized_page("Wide", 842, 595)});
  std::filesystem::rename(replacement, input);
  Reply redrawn = page_request(input, 1, 300);
  ASSERT_TRUE(redrawn.ok) << redrawn.body;
  EXPECT_NEAR(Json::parse(redrawn.body)[0]["height"].get<double>(), 300.0 * 595 / 842, 1.0);
  EXPECT_EQ(page_request(input, 2, 300).body, "[]");

  for (pid_t helper : helpers) EXPECT_EQ(::kill(helper, 0), 0) << "helper " << helper << " was replaced";
  end_idle_page_helpers();
  EXPECT_TRUE(running_children().empty());
}

// A photo's page is the heaviest image a screen asks for (over ten megabytes
// at two device pixels per CSS pixel), and every step to the screen costs
// in proportion to its bytes: its PNG is filtered, well under the size of
// its pixels (unfiltered rows came out at two thirds of it).
TEST(PageThumbnails, APhotoPageComesAsACompactPng) {
  Scratch scratch;
  std::string photo = scratch.path("photo.jpg"), input = scratch.path("photo.pdf");
  write_jpeg(photo, {.width = 600, .height = 800, .photo = true});
  ASSERT_TRUE(invoke("images_to_pdf", {{"imagePaths", {photo}}, {"outputPath", input}}).ok);
  Reply drawn = page_request(input, 1, 1000);
  ASSERT_TRUE(drawn.ok) << drawn.body;
  Json image = Json::parse(drawn.body)[0];
  expect_page_image(image, 1, 1000, 1000.0 * 842 / 595);
  std::string png = decode_base64(image["base64"].get<std::string>());
  EXPECT_LT(png.size(), 0.4 * 3 * image["width"].get<double>() * image["height"].get<double>());
  end_idle_page_helpers();
}

// A page over the time limit ends its helper with the message naming the
// page; the next page gets a fresh helper. A page no longer wanted is
// answered at once, and its helper does not keep drawing it for long: a
// page drawn ahead ends it within half a second, a page in view (whose
// helper has the document open for the next screen) is given a few seconds.
TEST(PageThumbnails, PageRequestsKeepTheTimeLimitAndCancel) {
  Scratch scratch;
  const auto input = scratch.path("in.pdf");
  make_plain_then_slow_pdf(input);
  Settings settings;
  settings.page_time_limit = std::chrono::seconds(2);

  auto start = std::chrono::steady_clock::now();
  Reply late = page_request(input, 2, 200, settings);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(late.body, "Trang 2 không vẽ hay đọc xong trong 2 giây (giới hạn cho mỗi trang), đã dừng.");
  Reply next = page_request(input, 1, 200, settings);
  ASSERT_TRUE(next.ok) << next.body;
  EXPECT_EQ(Json::parse(next.body).size(), 1u);

  end_idle_page_helpers();
  for (bool in_view : {false, true}) {
    SCOPED_TRACE(in_view ? "in view" : "ahead");
    std::optional<Reply> cancelled;
    std::thread call([&] {
      cancelled = invoke("generate_page_thumbnails", {{"filePath", input},
                                                      {"firstPage", 2},
                                                      {"lastPage", 2},
                                                      {"inView", in_view},
                                                      {"requestId", "slow-page"}});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well into the drawing
    auto helpers = running_children();
    ASSERT_EQ(helpers.size(), 1u);
    auto asked = std::chrono::steady_clock::now();
    invoke("cancel_page_thumbnails", {{"requestId", "slow-page"}});
    call.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->body, "Đã hủy tạo ảnh trang.");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(::kill(helpers[0], 0) == 0, in_view);
    EXPECT_TRUE(process_ends(helpers[0]));
  }
}

}  // namespace
}  // namespace zarvo::test
