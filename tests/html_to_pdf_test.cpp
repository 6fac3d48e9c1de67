/*
 * Tests the html_to_pdf command from its JSON arguments to the finished file, first with shell
 * scripts in the browser's place and then with a real browser. In the first part fake_browser
 * writes a script that records its arguments and runs a chosen action, with_browsers puts it into
 * the Settings, print_url or print_html runs the command, and logged_lines reads the record back.
 * The second part leaves the choice of browser to the default Settings and gets its pages from
 * LocalServer, which answers on a thread of its own. A script adds to its log at every run, so a
 * test that looks at the log of one run among several has to delete it in between.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The start of a reply about a browser that ran and failed; the cause follows it. The other two
// constants are complete replies.
const std::string kBrowserFailed = "Trình duyệt không chuyển được trang: ";
// For the case that no listed browser could be found, as opposed to one that was found and failed.
const std::string kNoBrowser =
    "Không tìm thấy trình duyệt web (Chrome/Edge/Brave) để chuyển đổi. Vui lòng cài đặt Google Chrome.";
// For a browser that ended normally but left no usable PDF.
const std::string kNothingPrinted =
    "Trình duyệt không tạo được file PDF từ trang này. Vui lòng kiểm tra URL hoặc nội dung HTML.";

// A stand-in browser: it logs each argument on a line of its own (a run ends
// with "--end--"), notes whether its profile folder exists, then runs
// `action` with $pdf (the file it is to print to) and $address set.
std::string fake_browser(const Scratch& scratch, const std::string& name, const std::string& action) {
  // The log is named after the script, which is how logged_lines finds it from the same `name`.
  std::string log = scratch.path(name + ".log");
  // The second loop sets address at every argument, so the last one wins; the address is expected
  // to come last. The log of a run is therefore its arguments, "--end--" and, if the folder is
  // there, "profile-exists". The action comes last and decides the exit status: without an exit of
  // its own, the script ends with the status of the action's last command.
  return fake_program(scratch, name,
                      "log='" + log + "'\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$log\"; done\n"
                      "echo --end-- >> \"$log\"\n"
                      "for a in \"$@\"; do case \"$a\" in\n"
                      "  --print-to-pdf=*) pdf=\"${a#--print-to-pdf=}\";;\n"
                      "  --user-data-dir=*) profile=\"${a#--user-data-dir=}\";;\n"
                      "esac; address=\"$a\"; done\n"
                      "[ -d \"$profile\" ] && echo profile-exists >> \"$log\"\n" +
                          action);
}

// A missing log gives an empty list, which the tests read as "this browser was not started".
std::vector<std::string> logged_lines(const Scratch& scratch, const std::string& name) {
  std::string path = scratch.path(name + ".log");
  if (!fs::exists(path)) return {};
  std::vector<std::string> lines;
  std::string text = read_whole_file(path);
  size_t start = 0;
  // Cuts at each newline and leaves it out: "a\nb\n" gives "a" and "b". Text after the last
  // newline would be dropped, but the script ends each line it logs with one.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The browsers are listed in the order in which they are to be tried. The default of 20 seconds
// leaves a script ample time; the time limit test passes a short one.
Settings with_browsers(std::vector<std::string> browsers, std::chrono::milliseconds limit = 20s) {
  Settings settings;
  settings.browsers = std::move(browsers);
  settings.browser_time_limit = limit;
  return settings;
}

// Without a settings argument the command uses its default browsers, as the tests with Chromium
// do. keepExisting is not sent, so an existing output is to be replaced.
Reply print_url(const std::string& url, const std::string& output, const Settings& settings = {}) {
  return invoke("html_to_pdf", {{"source", url}, {"outputPath", output}, {"isUrl", true}}, settings);
}

// The same request with isUrl false, which makes `source` the page's text instead of its address.
Reply print_html(const std::string& html, const std::string& output, const Settings& settings = {}) {
  return invoke("html_to_pdf", {{"source", html}, {"outputPath", output}, {"isUrl", false}}, settings);
}

// The action of a stand-in browser that prints a real one-page PDF ("Page 1").
std::string prints_a_page(const Scratch& scratch) {
  // The PDF is made once for each scratch folder and copied at every run. $pdf is left for the
  // script to fill in when it runs.
  std::string printed = scratch.path("printed-page.pdf");
  if (!fs::exists(printed)) make_numbered_pdf(printed, 1);
  return "cp '" + printed + "' \"$pdf\"";
}

// A successful reply is JSON with the text under "message"; a failed one is the text itself.
std::string reply_message(const Reply& reply) {
  return reply.ok ? Json::parse(reply.body)["message"].get<std::string>() : reply.body;
}

// Checks the complete command line, that the old output is replaced, and that neither the output
// folder nor the temporary profile keeps anything behind.
TEST(HtmlToPdf, RunsTheBrowserPrivatelyAndReplacesTheOutputWithItsPdf) {
  Scratch scratch;
  std::string browser = fake_browser(scratch, "browser", prints_a_page(scratch));
  std::string output = scratch.path("out/page.pdf");
  fs::create_directory(scratch.path("out"));
  write_file(output, "older file");

  // The scheme is in capitals on purpose: it must be accepted, and the address must reach the
  // browser unchanged, as the expected arguments show.
  Reply reply = print_url("HTTPS://example.test/a?b=1", output, with_browsers({browser}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // Both sides are parsed, so the order of the keys does not matter.
  EXPECT_EQ(Json::parse(reply.body),
            Json::parse(R"({"output_path":")" + output + R"(","message":"Đã chuyển URL thành PDF thành công!"})"));
  EXPECT_EQ(pdf_page_texts(output), std::vector<std::string>{"Page 1"});
  // Only the output itself may be left, with no temporary file beside it.
  EXPECT_EQ(folder_entries(scratch.path("out")), std::set<std::string>{"page.pdf"});

  auto args = logged_lines(scratch, "browser");
  // Guards the indexing below, which goes up to args[6] when run as root. The exact number of
  // lines is settled by the comparison of the whole list.
  ASSERT_GE(args.size(), 14u);
  // The list grows in the order of the arguments, so its size is the index of the next one. Two
  // values cannot be known beforehand, the file to print to and the profile folder; they are taken
  // from the log and checked separately.
  std::vector<std::string> expected = {"--headless", "--disable-gpu"};
  // Chromium does not start as root with its sandbox on, so the option is expected just for that
  // user.
  if (::geteuid() == 0) expected.push_back("--no-sandbox");
  size_t i = expected.size();
  // The browser prints to a new file of the program's own, in a folder it
  // holds open (reached through /proc, so no link can redirect it), never
  // onto the output.
  ASSERT_EQ(args[i].rfind("--print-to-pdf=/proc/" + std::to_string(::getpid()) + "/fd/", 0), 0u) << args[i];
  EXPECT_TRUE(args[i].ends_with("/page.pdf")) << args[i];
  expected.push_back(args[i]);
  expected.insert(expected.end(), {"--print-to-pdf-no-header", "--no-pdf-header-footer"});
  // Here expected holds 5 entries, or 6 as root, so this is the argument after the two header
  // options. The prefix is cut off by length alone; putting it back in the next step makes the
  // final comparison check that it was really there.
  std::string profile = args[expected.size()].substr(std::string("--user-data-dir=").size());
  expected.push_back("--user-data-dir=" + profile);
  // "--" ends the options, so the address after it cannot be taken for one. "profile-exists" was
  // logged by the script while it ran.
  expected.insert(expected.end(), {"--password-store=basic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--", "HTTPS://example.test/a?b=1", "--end--", "profile-exists"});
  EXPECT_EQ(args, expected);
  // The folder was there during the run and must be gone after it.
  EXPECT_FALSE(fs::exists(profile));
}

// The window's conversions all go to one place in Downloads that the user
// never chose: a file there stays, and each PDF takes the next free name,
// also one that another program takes while the browser prints.
TEST(HtmlToPdf, KeepingExistingFilesEveryRunTakesTheNextFreeName) {
  Scratch scratch;
  fs::create_directory(scratch.path("Downloads"));
  const std::string chosen = scratch.path("Downloads/html_output.pdf");
  write_file(chosen, "the user's own file");
  // The first run takes (2), so the second would take (3). The script creates just that file while
  // it prints, and the PDF must move on to (4).
  const std::string taken_meanwhile = scratch.path("Downloads/html_output (3).pdf");
  // The exit 0 is needed: when the "race" file is missing, the test before it ends with status 1,
  // which would otherwise be the script's own status and count as a failed browser.
  const std::string browser =
      fake_browser(scratch, "browser",
                   prints_a_page(scratch) + "\n[ -f '" + scratch.path("race") + "' ] && echo other > '" +
                       taken_meanwhile + "'\nexit 0");
  // Both kinds of source ask for the same chosen path, so the numbering must go on from one to the
  // other.
  auto convert = [&](bool is_url) {
    Json args{{"source", is_url ? "https://example.test/" : "<p>Xin chào</p>"},
              {"outputPath", chosen},
              {"isUrl", is_url},
              {"keepExisting", true}};
    return invoke("html_to_pdf", args, with_browsers({browser}));
  };

  Reply reply = convert(true);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", scratch.path("Downloads/html_output (2).pdf")},
                                           {"message", "Đã chuyển URL thành PDF thành công!"}}));
  // Created after the first conversion, so the other program interferes in the second one alone.
  write_file(scratch.path("race"), "");
  reply = convert(false);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(Json::parse(reply.body), (Json{{"output_path", scratch.path("Downloads/html_output (4).pdf")},
                                           {"message", "Đã chuyển HTML thành PDF thành công!"}}));

  EXPECT_EQ(read_whole_file(chosen), "the user's own file");
  // echo adds the newline. The content shows that the other program's file was not overwritten by
  // the PDF.
  EXPECT_EQ(read_whole_file(taken_meanwhile), "other\n");
  for (const char* name : {"html_output (2).pdf", "html_output (4).pdf"})
    EXPECT_EQ(pdf_page_texts(scratch.path("Downloads/") + name), std::vector<std::string>{"Page 1"}) << name;
  EXPECT_EQ(folder_entries(scratch.path("Downloads")),
            (std::set<std::string>{"html_output.pdf", "html_output (2).pdf", "html_output (3).pdf",
                                   "html_output (4).pdf"}));
}

// Number 1 leaves the name as it is. The number goes before the last dot, so "bản in.v2.pdf" keeps
// its ".v2" in front; a name without a dot, or with just a leading one, gets the number at its
// end.
TEST(HtmlToPdf, NumberedNamesGoBeforeTheExtension) {
  const std::tuple<std::string, unsigned, std::string> cases[] = {
      {"html_output.pdf", 1, "html_output.pdf"}, {"html_output.pdf", 2, "html_output (2).pdf"},
      {"bản in.v2.pdf", 12, "bản in.v2 (12).pdf"}, {"README", 3, "README (3)"}, {".pdf", 2, ".pdf (2)"}};
  for (const auto& [name, n, numbered] : cases) EXPECT_EQ(numbered_file_name(name, n), numbered) << name << " " << n;
}

// Covers browsers that end normally without a usable file and browsers that fail. In each case the
// output from before must survive and nothing else may be left next to it.
TEST(HtmlToPdf, OnlyAFreshPdfCountsAsPrinted) {
  struct Case {
    std::string action;
    std::string message;
  };
  // In the printf actions %% prints a single percent sign, so these files do begin like a PDF.
  // That start alone must not be enough to count as printed.
  const Case cases[] = {
      // Chromium's answer to a missing file, a refused connection or an
      // unknown host: exit 0 and no file.
      {"exit 0", kNothingPrinted},
      {"echo '<html>error page</html>' > \"$pdf\"; exit 0", kNothingPrinted},
      // A browser that failed or crashed is no missing browser.
      {"exit 1", kBrowserFailed + "Trình duyệt browser kết thúc với mã lỗi 1."},
      {"kill -SEGV $$", kBrowserFailed + "Chương trình browser đã dừng đột ngột: tín hiệu SIGSEGV (11, Segmentation fault)."},
      // A browser that failed may have left half a file.
      {"printf '%%PDF-1.4 half' > \"$pdf\"; exit 1", kBrowserFailed + "Trình duyệt browser kết thúc với mã lỗi 1."},
      // A browser that ran out of disk space ends normally with a file cut
      // short: only its header is there.
      {"printf '%%PDF-1.4\\n1 0 obj\\n<<' > \"$pdf\"; exit 0", kNothingPrinted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // A new folder for each case, so no file of an earlier case can decide the result.
    Scratch scratch;
    std::string browser = fake_browser(scratch, "browser", c.action);
    std::string output = scratch.path("out/page.pdf");
    fs::create_directory(scratch.path("out"));
    write_file(output, "STALE");
    // The scripts do not fetch the address, so whether something answers there plays no part.
    Reply reply = print_url("http://127.0.0.1:9/", output, with_browsers({browser}));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, c.message);
    EXPECT_EQ(read_whole_file(output), "STALE");
    EXPECT_EQ(folder_entries(scratch.path("out")), std::set<std::string>{"page.pdf"});
  }
}

// The list holds a path that does not exist, a browser that fails, one that prints and one more.
// The first two must not stop the conversion, and the last must not be started once a PDF is
// there.
TEST(HtmlToPdf, TriesTheBrowsersInOrderUntilOnePrints) {
  Scratch scratch;
  std::string failing = fake_browser(scratch, "failing", "exit 2");
  std::string printing = fake_browser(scratch, "printing", prints_a_page(scratch));
  std::string later = fake_browser(scratch, "later", prints_a_page(scratch));
  std::string output = scratch.path("page.pdf");
  Reply reply = print_url("http://127.0.0.1:9/", output,
                          with_browsers({scratch.path("not-installed"), failing, printing, later}));
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_FALSE(logged_lines(scratch, "failing").empty());
  EXPECT_FALSE(logged_lines(scratch, "printing").empty());
  EXPECT_TRUE(logged_lines(scratch, "later").empty());

  // With nothing but a missing browser in the list, the reply is the advice to install one, not
  // the message for a browser that failed.
  EXPECT_EQ(print_url("http://127.0.0.1:9/", output, with_browsers({scratch.path("not-installed")})).body, kNoBrowser);
}

// One missing level is made for the user, while two missing levels or a file in the folder's place
// are refused before the browser starts.
TEST(HtmlToPdf, MakesTheMissingOutputFolderButNoFolderAboveIt) {
  Scratch scratch;
  std::string browser = fake_browser(scratch, "browser", prints_a_page(scratch));
  // A fresh account's home folder has no Downloads yet, for an address as
  // for HTML text.
  for (std::string home : {"url-home", "html-home"}) {
    // Only the home folder is made here; its Downloads folder is left for the command to create.
    fs::create_directory(scratch.path(home));
    std::string output = scratch.path(home + "/Downloads/html_output.pdf");
    Reply reply = home == "url-home" ? print_url("http://127.0.0.1:9/", output, with_browsers({browser}))
                                     : print_html("<p>x</p>", output, with_browsers({browser}));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(pdf_page_count(output), 1);
    EXPECT_EQ(folder_entries(scratch.path(home + "/Downloads")), std::set<std::string>{"html_output.pdf"});
  }
  // Counts log lines, which grow with each run. The same number at the end shows that neither
  // refused call started the browser.
  size_t runs = logged_lines(scratch, "browser").size();

  // Two missing levels mean a mistyped path: nothing is made, nothing run.
  Reply deep = print_url("http://127.0.0.1:9/", scratch.path("nowhere/Downloads/page.pdf"), with_browsers({browser}));
  // Making a single folder fails with error 2 when its parent is missing, and the reply passes
  // that error on.
  EXPECT_EQ(deep.body, "Không thể tạo thư mục: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(scratch.path("nowhere")));
  // A file standing where the folder should be.
  write_file(scratch.path("plain"), "x");
  EXPECT_FALSE(print_url("http://127.0.0.1:9/", scratch.path("plain/page.pdf"), with_browsers({browser})).ok);
  EXPECT_EQ(read_whole_file(scratch.path("plain")), "x");
  EXPECT_EQ(logged_lines(scratch, "browser").size(), runs);
}

// What is no http or https address must be turned down before a browser gets it, as it could be
// read as an option, a local file or a script.
TEST(HtmlToPdf, RefusesSourcesThatAreNoWebAddress) {
  Scratch scratch;
  std::string browser = fake_browser(scratch, "browser", "printf '%%PDF-1.4\\n' > \"$pdf\"");
  std::string output = scratch.path("page.pdf");
  const std::string refused = "URL phải bắt đầu bằng http:// hoặc https://.";
  // The list also has an address without a scheme, an option with blanks around it, and a sound
  // address with an option after a line break, so a correct beginning is not enough.
  for (std::string source : {"-h", "--headless", "file:///etc/passwd", "javascript:alert(1)", "chrome://version",
                             "example.test", " -h ", "https://example.test/\n--headless"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(print_url(source, output, with_browsers({browser})).body, refused);
  }
  // Nothing but blanks counts as no input for an address and gets its own message. For HTML text
  // only the empty string does; a later test prints a single blank.
  EXPECT_EQ(print_url("", output, with_browsers({browser})).body, "Chưa nhập URL hoặc nội dung HTML.");
  EXPECT_EQ(print_url(" \t\n", output, with_browsers({browser})).body, "Chưa nhập URL hoặc nội dung HTML.");
  EXPECT_EQ(print_html("", output, with_browsers({browser})).body, "Chưa nhập URL hoặc nội dung HTML.");
  // One check for all the calls above, as they share the browser and its log.
  EXPECT_TRUE(logged_lines(scratch, "browser").empty());
  EXPECT_FALSE(fs::exists(output));
}

// Blanks are taken off both ends while the one inside the address stays, and it reaches the
// browser as it was typed.
TEST(HtmlToPdf, BlanksAroundAnAddressAreNotPartOfIt) {
  Scratch scratch;
  std::string browser = fake_browser(scratch, "browser", prints_a_page(scratch));
  std::string output = scratch.path("page.pdf");
  // Covers plain blanks, a tab and a line ending, and three Unicode blanks: the no-break space
  // U+00A0, the ideographic space U+3000 and the em space U+2003.
  for (std::string source : {" https://example.test/a b ", "\thttps://example.test/a b\r\n",
                             "\u00a0\u3000https://example.test/a b\u2003"}) {
    SCOPED_TRACE(source);
    // The log would otherwise still hold the earlier run, and the search below would find that
    // run's "--end--" first.
    fs::remove(scratch.path("browser.log"));
    Reply reply = print_url(source, output, with_browsers({browser}));
    ASSERT_TRUE(reply.ok) << reply.body;
    auto args = logged_lines(scratch, "browser");
    auto end = std::find(args.begin(), args.end(), "--end--");
    // An empty log, or one without an argument before the marker, would make the step back from
    // `end` invalid.
    ASSERT_NE(end, args.begin());
    EXPECT_EQ(*(end - 1), "https://example.test/a b");
  }
}

TEST(HtmlToPdf, HtmlTextIsServedOnceToTheBrowserFromThisMachineOnly) {
  Scratch scratch;
  // The stand-in fetches the page it was given (into seen.html), then asks
  // again, and for the server's root; it logs what those two got.
  write_file(scratch.path("fetch.py"),
             "import sys, urllib.request, urllib.error, urllib.parse\n"
             "address, seen = sys.argv[1:3]\n"
             "opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))\n"
             "def get(url):\n"
             "    try:\n"
             "        return opener.open(url, timeout=5).read()\n"
             "    except urllib.error.HTTPError as error:\n"
             "        return b'HTTP %d' % error.code\n"
             "open(seen, 'wb').write(get(address))\n"
             "print(get(address).decode())\n"
             "print(get(urllib.parse.urljoin(address, '/')).decode())\n");
  // The fetches run in the action, so the two answers they print land in the log after "--end--"
  // and "profile-exists". The PDF is copied last, which makes the script end successfully.
  std::string browser = fake_browser(scratch, "browser",
                                     std::string(ZARVO_PYTHON) + " '" + scratch.path("fetch.py") + "' \"$address\" '" +
                                         scratch.path("seen.html") + "' >> \"$log\"\n" + prints_a_page(scratch));
  std::string output = scratch.path("page.pdf");
  // A blank is content too.
  for (std::string html : {std::string("<p>Xin chào 'Zarvo' -- $HOME</p>"), std::string(" ")}) {
    Reply reply = print_html(html, output, with_browsers({browser}));
    ASSERT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply_message(reply), "Đã chuyển HTML thành PDF thành công!");
    // The text must arrive byte for byte. The first one holds quotes, "--" and $HOME, which would
    // come out changed if a shell had handled it.
    EXPECT_EQ(read_whole_file(scratch.path("seen.html")), html);
    EXPECT_EQ(pdf_page_count(output), 1);
    // The log ends: address, "--end--", "profile-exists", the second answer, the root's.
    auto lines = logged_lines(scratch, "browser");
    // The lines are counted from the end, so at least five are needed before the address can be
    // read.
    ASSERT_GE(lines.size(), 5u);
    const std::string address = lines[lines.size() - 5];
    // The path is 32 hexadecimal digits, room for 128 bits, so another program on the machine
    // cannot simply guess it. The 404 for the root shows that the page is not given out without
    // the path.
    EXPECT_TRUE(std::regex_match(address, std::regex("http://127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{32}"))) << address;
    EXPECT_EQ(lines[lines.size() - 2], "HTTP 404");
    EXPECT_EQ(lines.back(), "HTTP 404");
    // Starts the second round with a fresh log, so that its lines cannot be mixed up with these.
    fs::remove(scratch.path("browser.log"));
  }
}

// The stalling script starts a helper and waits for it. Stopping the script alone would leave that
// helper running, so the test checks the helper's own process.
TEST(HtmlToPdf, TimeLimitEndsTheBrowserAndEverythingItStarted) {
  Scratch scratch;
  std::string pid_file = scratch.path("helper.pid");
  // $! is the process number of the sleep just put in the background, and wait keeps the script
  // alive as long as it runs.
  std::string stalling = fake_browser(scratch, "stalling", "sleep 60 & echo $! > '" + pid_file + "'; wait");
  std::string later = fake_browser(scratch, "later", "printf '%%PDF-1.7\\n' > \"$pdf\"");
  auto started = std::chrono::steady_clock::now();
  Reply reply = print_url("http://127.0.0.1:9/", scratch.path("page.pdf"), with_browsers({stalling, later}, 1s));
  // Generous against the limit of 1 second, yet far below the 60 seconds of the sleep, so waiting
  // for the helper to end by itself fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(reply.body, "Trình duyệt không chuyển xong trong 1 giây nên đã bị dừng.");
  // A page that stalls one browser stalls the next as well: none is tried.
  EXPECT_TRUE(logged_lines(scratch, "later").empty());
  pid_t helper = std::stoi(read_whole_file(pid_file));
  EXPECT_TRUE(process_ends(helper));
  EXPECT_FALSE(fs::exists(scratch.path("page.pdf")));
}

// --- With the real browser ---

// A one-page web server on 127.0.0.1 for the tests below. With an empty
// page it accepts connections and never answers.
class LocalServer {
 public:
  // Throws if the port cannot be set up, so a test does not go on without its server. The thread
  // starts last, once the socket is listening and the port is known.
  explicit LocalServer(std::string page) : page_(std::move(page)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname then tells which.
    // Tests running side by side thus do not compete for a port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("cannot start the test server");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the thread must have ended before held_ is read and the listening socket is
  // closed, as it uses both. When idle it notices stop_ within about 50 ms.
  ~LocalServer() {
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(fd_);
  }
  // The path serves to make the address look real; serve() gives the same page for every path.
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Handles one connection at a time until stop_ is set.
  void serve() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      // The short timeout lets the loop look at stop_ again when nobody connects.
      if (::poll(&ready, 1, 50) <= 0) continue;
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // The connection is kept open until the destructor runs. Closing it would give the browser
      // an error at once instead of a page that does not arrive.
      if (page_.empty()) {
        held_.push_back(client);
        continue;
      }
      // The request is read before answering, because closing a socket with unread data can reset
      // the connection and lose the answer.
      read_request(client);
      // Content-Length is the size in bytes, which is what size() gives for UTF-8 text.
      // MSG_NOSIGNAL below keeps a browser that has already hung up from ending the test program
      // with SIGPIPE.
      std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
      (void)::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  // Reads up to the blank line that ends the request's headers. It gives up after 2 seconds of
  // silence, on an error or when the client closes.
  static void read_request(int client) {
    std::string request;
    char buffer[4096];
    // Searches all that has arrived so far, so the blank line is found even when it is split
    // between two reads.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd ready{client, POLLIN, 0};
      if (::poll(&ready, 1, 2000) <= 0) return;
      ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<size_t>(got));
    }
  }

  std::string page_;
  int fd_ = -1;
  int port_ = 0;
  // Atomic, because the destructor sets it on one thread while serve() reads it on another.
  std::atomic<bool> stop_{false};
  // Filled by the server's thread and read after that thread has been joined, so it needs no lock.
  std::vector<int> held_;
  std::thread thread_;
};

// Puts the pages together so that a search does not depend on which page a text was printed on.
std::string all_text(const std::vector<std::string>& pages) {
  std::string text;
  for (const auto& page : pages) text += page + "\n";
  return text;
}

TEST(HtmlToPdfWithChromium, PrintsHtmlTextWithoutHeaderOrFooter) {
  Scratch scratch;
  std::string output = scratch.path("page.pdf");
  write_file(output, "STALE");
  // "Tiêu đề" stands in the title and nowhere in the body, so finding it on the page would mean
  // that a header was printed.
  Reply reply = print_html(
      "<html><head><title>Tiêu đề trang</title></head><body><h1>Xin chào Zarvo</h1><p>Dòng thứ hai</p></body></html>",
      output);
  ASSERT_TRUE(reply.ok) << reply.body;
  auto pages = pdf_page_texts(output);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("Xin chào Zarvo"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("Dòng thứ hai"), std::string::npos) << pages[0];
  // Header and footer would show the title, the file's address and a date.
  EXPECT_EQ(pages[0].find("Tiêu đề"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[0].find("file:"), std::string::npos) << pages[0];
}

TEST(HtmlToPdfWithChromium, PastedHtmlLoadsWebContentButNoLocalFile) {
  Scratch scratch;
  const std::string secret = scratch.path("secret.txt");
  write_file(secret, "TOPSECRET-4711\n");
  // The counterpart to the local file: this frame must show up in the PDF, which proves that
  // frames are loaded and printed. The missing secret then cannot be explained by frames being
  // left out altogether.
  LocalServer frame("<html><body><p>Served frame 42</p></body></html>");
  // A frame of a local file in the HTML, and one its own script adds.
  const std::string html = "<html><body><p>Outer page</p><iframe src=\"file://" + secret +
                           "\"></iframe><iframe src=\"" + frame.url("/frame") +
                           "\"></iframe><script>var f = document.createElement('iframe'); f.src = 'file://" + secret +
                           "'; document.body.appendChild(f);</script></body></html>";
  std::string output = scratch.path("page.pdf");
  Reply reply = print_html(html, output);
  ASSERT_TRUE(reply.ok) << reply.body;
  std::string text = all_text(pdf_page_texts(output));
  EXPECT_NE(text.find("Outer page"), std::string::npos) << text;
  EXPECT_NE(text.find("Served frame 42"), std::string::npos) << text;
  EXPECT_EQ(text.find("TOPSECRET"), std::string::npos) << text;
}

TEST(HtmlToPdfWithChromium, PrintsAPageServedLocally) {
  Scratch scratch;
  LocalServer server("<html><body><p>Served page 42</p><p>Trang từ máy chủ</p></body></html>");
  std::string output = scratch.path("served.pdf");
  Reply reply = print_url(server.url("/report"), output);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply_message(reply), "Đã chuyển URL thành PDF thành công!");
  std::string text = all_text(pdf_page_texts(output));
  EXPECT_NE(text.find("Served page 42"), std::string::npos) << text;
  EXPECT_NE(text.find("Trang từ máy chủ"), std::string::npos) << text;
}

// Tries a refused connection and then a server that stays silent. Both must give a failure and
// leave the old output as it was.
TEST(HtmlToPdfWithChromium, UnreachablePagesAreNoSuccess) {
  Scratch scratch;
  std::string output = scratch.path("page.pdf");
  write_file(output, "STALE");

  // A port nobody listens on: the connection is refused.
  int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 again lets the system choose. The socket is bound but does not listen, and it is closed
  // before the browser tries its number.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(probe);
  std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  // A real browser ends normally here without writing a file, so the reply is the one for nothing
  // printed, not the one for a failed browser.
  EXPECT_EQ(print_url(refused, output).body, kNothingPrinted);
  EXPECT_EQ(read_whole_file(output), "STALE");

  // A server that never answers is given up on at the time limit.
  LocalServer stalled("");
  // Just the time limit is changed, so the real browser is still the one that runs.
  Settings settings;
  settings.browser_time_limit = 3s;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(print_url(stalled.url(), output, settings).body,
            "Trình duyệt không chuyển xong trong 3 giây nên đã bị dừng.");
  // Leaves room for starting and stopping a real browser on top of the 3 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(read_whole_file(output), "STALE");
}

}  // namespace
}  // namespace zarvo::test
