// The window host with real windows on a private Xvfb server: the shipped
// program `zarvo`, and `zarvo-host-test` (the same host serving the test
// pages of tests/host/pages, whose scenarios report what the page saw).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "window_test_support.h"

using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Generous limits: they only bound a hung run, nothing is timed.
constexpr Seconds run_limit{180};
// Bounds one wait for something to appear in a window, while `run_limit` bounds the wait for a
// process to end.
constexpr Seconds window_limit{90};

// Child starts these with execve after changing to the test's folder. There is no PATH search, and
// a relative path would be looked up from that folder.
const std::string program = ZARVO_PROGRAM;
const std::string host_test = ZARVO_HOST_TEST;

// The outcome of one finished run. `report` stays empty when the page printed no REPORT line,
// which tests must check before they read it.
struct ScenarioRun {
  ExitStatus exit;
  std::string out, err;
  std::optional<Json> report;
  std::string describe() const { return "--- stdout:\n" + out + "\n--- stderr:\n" + err; }
  // The newlines around both texts make this match whole lines: "BLOCKING" is found in
  // "A\nBLOCKING\n" but not in "NOT BLOCKING\n". A last line without its newline does not count.
  bool printed(const std::string& line) const { return ("\n" + out).find("\n" + line + "\n") != std::string::npos; }
};

// Percent-encodes everything but letters, digits and four marks, so a path or URL can be one query
// value. It works on bytes: "ệ" becomes %E1%BB%87.
std::string url_component(const std::string& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would give a negative index into `digits` and is
  // not a valid argument for isalnum.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half of the byte comes first. A slash is 0x2F, so this adds digits[2] and then
      // digits[15], giving %2F.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// One X server serves all tests of the suite, while googletest makes a new fixture object, and
// with it a new `dir_`, for each test. Windows therefore share a display, but files are kept
// apart.
class HostWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Each run gets its own home, data, config and cache folders, so stored
  // web data and desktop settings of one test never reach another.
  EnvChanges environment() const {
    // The folders belong to the test, not to the single run: two runs within one test share them,
    // which LocalStorageSurvivesARestart depends on.
    const fs::path root = dir_.path();
    // An entry without a value removes the variable from the inherited environment. Together with
    // the x11 backend, dropping WAYLAND_DISPLAY keeps the windows on the private server even when
    // the tests are started from a Wayland desktop.
    return {{"DISPLAY", server_->display()},
            {"GDK_BACKEND", "x11"},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"GTK_USE_PORTAL", std::nullopt},
            {"NO_AT_BRIDGE", "1"},
            {"HOME", (root / "home").string()},
            {"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_CACHE_HOME", (root / "cache").string()}};
  }

  // Starts the test host on one scenario, waits until it ends and collects its output. Since this
  // returns only after the end, a test that must look at the open window has to start its own
  // Child.
  ScenarioRun run_scenario(const std::string& query, std::vector<std::string> extra_args = {},
                           EnvChanges extra_env = {}) {
    // `query` is appended as it stands, so callers can add parameters such as "dialogs&dir=...".
    // They have to pass the values through url_component themselves.
    std::vector<std::string> argv = {host_test, "--page", "index.html?scenario=" + query};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    EnvChanges env = environment();
    // The extra variables are applied last and replace those of the fixture.
    for (auto& [name, value] : extra_env) env[name] = value;
    Child child(argv, env, dir_.path());
    ScenarioRun run;
    run.exit = child.wait(run_limit);
    // Output is read after the wait, when the process can write no more to its files.
    run.out = child.out();
    run.err = child.err();
    // The JSON starts after the seven characters of "REPORT ". If there were several such lines,
    // the last one would win.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("REPORT ")) run.report = Json::parse(line.substr(7));
    return run;
  }

  // Runs a scenario that must report and then close its window normally.
  Json report_of(const std::string& query, std::vector<std::string> extra_args = {}, EnvChanges extra_env = {}) {
    ScenarioRun run = run_scenario(query, std::move(extra_args), std::move(extra_env));
    // These checks do not stop the function, so a failed run shows its exit state and its missing
    // report together.
    EXPECT_TRUE(run.exit.finished) << "the host did not end\n" << run.describe();
    EXPECT_EQ(run.exit.code, 0) << run.describe();
    if (!run.report) {
      ADD_FAILURE() << "the page sent no report\n" << run.describe();
      return Json::object();
    }
    // A report can arrive and the host can exit with 0 although the scenario broke off, so this
    // key is checked separately.
    EXPECT_FALSE(run.report->contains("crashed")) << run.report->dump(2);
    return *run.report;
  }

  // Static because the suite-wide set-up runs without a fixture object; `environment` reads the
  // display name from it.
  static XServer* server_;
  TempDir dir_;
};

XServer* HostWindowTest::server_ = nullptr;

TEST_F(HostWindowTest, ProgramOpensCentredMainWindowAndExitsZeroWhenClosed) {
  XClient x(server_->display());
  Child zarvo({program}, environment(), dir_.path());
  // The callback ends the wait as soon as the program has died, instead of using up the whole
  // limit.
  const unsigned long window = x.wait_for_window(zarvo.pid(), "Zarvo", window_limit, [&] { return zarvo.running(); });
  ASSERT_NE(window, 0ul) << "no window titled Zarvo appeared\n" << zarvo.describe();

  const Geometry g = x.geometry(window);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 800);
  // Xvfb has a screen of 1920x1080, so the window belongs at x = 320 and y = 140. No window
  // manager is started on it, so nothing else places the window.
  EXPECT_EQ(g.x, (XServer::width - 1280) / 2) << "not centred";
  EXPECT_EQ(g.y, (XServer::height - 800) / 2) << "not centred";
  const SizeHints hints = x.size_hints(window);
  EXPECT_EQ(hints.min, std::make_pair(900, 600));
  EXPECT_FALSE(hints.max) << "the window must be able to grow without limit";
  EXPECT_TRUE(x.wait_for_drawn_content(window, window_limit)) << "the embedded page was never drawn";

  // Asks the window to close as a window manager would, so the program ends by its own shutdown
  // path and its exit code means something.
  x.request_close(window);
  const ExitStatus exit = zarvo.wait(run_limit);
  EXPECT_TRUE(exit.finished) << zarvo.describe();
  EXPECT_EQ(exit.code, 0) << zarvo.describe();
}

TEST_F(HostWindowTest, ProgramWithoutDisplayStopsWith101) {
  EnvChanges env = environment();
  // The fixture already removes WAYLAND_DISPLAY and asks for x11, so without this variable no
  // display is left to fall back on.
  env["DISPLAY"] = std::nullopt;
  Child zarvo({program}, env, dir_.path());
  const ExitStatus exit = zarvo.wait(run_limit);
  // This also shows that the program ended by itself: one killed at the limit would give 128 + 9 =
  // 137.
  EXPECT_EQ(exit.code, 101) << zarvo.describe();
  EXPECT_NE(zarvo.err().find("error while running the application: cannot open display"), std::string::npos)
      << zarvo.describe();
}

TEST_F(HostWindowTest, FailedContextBuildStopsWith101BeforeAnyWindow) {
  // The client must be connected before the host starts. It hears only of windows mapped after it
  // has asked for these events, so a later connection could miss a window that was shown briefly.
  XClient x(server_->display());
  Child host({host_test, "--fail-context-build"}, environment(), dir_.path());
  const ExitStatus exit = host.wait(run_limit);
  EXPECT_EQ(exit.code, 101) << host.describe();
  EXPECT_NE(host.err().find("injected failure of the context build"), std::string::npos) << host.describe();
  EXPECT_NE(host.err().find("the generated application context failed during its creation"), std::string::npos)
      << host.describe();
  // The host has ended by now, so a window it mapped at any time would already be among the
  // client's events.
  EXPECT_FALSE(x.saw_window_mapped()) << "a window was shown";
}

TEST_F(HostWindowTest, ClosingWhileACommandRunsExitsZero) {
  // The scenario leaves a command blocked forever on a worker thread and
  // closes the window: the process must end anyway, with exit code 0.
  ScenarioRun run = run_scenario("close-while-running");
  // Without this line the exit code would prove little, since the blocking command might not have
  // been running.
  EXPECT_TRUE(run.printed("BLOCKING")) << run.describe();
  ASSERT_TRUE(run.report) << run.describe();
  EXPECT_TRUE(run.exit.finished) << "the host waited for the running command\n" << run.describe();
  EXPECT_EQ(run.exit.code, 0) << run.describe();
}

TEST_F(HostWindowTest, PageIsServedFromEmbeddedAssets) {
  const Json report = report_of("assets");
  EXPECT_EQ(report["href"], "zarvo://app/index.html?scenario=assets");
  EXPECT_EQ(report["textColour"], "rgb(1, 2, 3)") << "the style sheet did not apply";
  EXPECT_EQ(report["utf8Text"], "Tệp PDF ✓");
  EXPECT_EQ(report["moduleText"], "Tệp ✓") << "the module script was not read as UTF-8";

  struct Case {
    const char* request;
    const char* asset;  // marker of the asset that must answer
    const char* type;
  };
  // The rows cover an exact match, a path that must be normalised first, the two suffixes tried
  // for a name without an extension, and the fallback. In the encoded row %79 is the letter y, so
  // the path becomes /assets/style.css.
  const Case cases[] = {
      {"/", "index", "text/html; charset=utf-8"},
      {"/index.html", "index", "text/html; charset=utf-8"},
      {"/assets/app.js/", "app", "text/javascript; charset=utf-8"},  // trailing slash
      {"/assets/st%79le.css", "style", "text/css; charset=utf-8"},    // percent-encoded letter
      {"/about", "about", "text/html; charset=utf-8"},                // + ".html"
      {"/guide", "guide", "text/html; charset=utf-8"},                // + "/index.html"
      {"/no/such/page", "index", "text/html; charset=utf-8"},         // unknown: the index page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const Json& fetched = report["fetched"][c.request];
    // The unknown path also expects 200, so the marker of the asset is what tells a fallback from
    // a direct hit.
    EXPECT_EQ(fetched["status"], 200);
    EXPECT_EQ(fetched["asset"], c.asset);
    EXPECT_EQ(fetched["type"], c.type);
    EXPECT_TRUE(fetched["policy"].is_null()) << "a content-security policy was sent";
  }
}

TEST_F(HostWindowTest, InvokeReachesCommandsAndRefusesWhatItMust) {
  const Json report = report_of("invoke");
  // The expected folder is the HOME set by the fixture, so this also shows that the command sees
  // the changed environment. A reply holds either `value` or `error`.
  EXPECT_EQ(report["home"], Json({{"value", (dir_.path() / "home").string()}})) << "get_home_dir through the bridge";
  EXPECT_EQ(report["echo"]["value"],
            Json::parse(R"({"echo": {"text": "Tệp ✓", "number": 3.5, "nested": {"list": [1, null, true]}}})"))
      << "a reply from a worker thread";
  EXPECT_EQ(report["workerFailure"], Json({{"error", "Không thể đọc tệp"}}));
  EXPECT_EQ(report["unknown"], Json({{"error", "Command no_such_command not found"}}));
  // An existing name is not enough to run a command: this one is refused by the access rules, with
  // a message different from that of the unknown command above.
  EXPECT_EQ(report["aclRefused"], Json({{"error", "Command plugin:window|set_title not allowed by ACL"}}));
  EXPECT_EQ(report["outOfScope"], Json({{"error", "Not allowed to open url file:///etc/passwd"}}));
  // The report carries the outcome of the comparison and the length, not the long text itself.
  EXPECT_EQ(report["longEcho"], Json({{"same", true}, {"length", 3200003}, {"error", nullptr}}))
      << "a reply of several megabytes, joined from its parts";
}

TEST_F(HostWindowTest, FramesOfOtherOriginsCannotInvoke) {
  // This is the scenario of the test before, but here the printed output is needed too, which
  // `report_of` does not return.
  ScenarioRun run = run_scenario("invoke");
  ASSERT_TRUE(run.report) << run.describe();
  const Json& frame = (*run.report)["foreignFrame"];
  EXPECT_EQ(frame["bridge"], "undefined") << "the bridge was given to a foreign frame";
  const Json refused = {{"ok", false}, {"value", "Command test_forbidden not allowed by ACL"}};
  // The count is checked first, because the loop below would pass without checking anything if the
  // frame had sent no replies.
  ASSERT_EQ(frame["replies"].size(), 2u) << frame.dump();
  for (const Json& reply : frame["replies"]) {
    ASSERT_TRUE(reply.is_string()) << reply.dump();
    // Each reply is a string that itself contains JSON, hence the second parse.
    EXPECT_EQ(Json::parse(reply.get<std::string>()), refused) << "with a missing or made-up key";
  }
  // An error reply alone would not show that the command was held back; it could have run and then
  // been refused.
  EXPECT_FALSE(run.printed("CALLED test_forbidden")) << "the refused command ran\n" << run.describe();
  EXPECT_EQ(run.exit.code, 0) << run.describe();
}

TEST_F(HostWindowTest, PageCannotNavigateAwayFromAppOrigin) {
  const Json report = report_of("navigation");
  // The two addresses are taken on either side of the attempts to leave, so they differ if one of
  // them succeeded.
  EXPECT_EQ(report["after"], report["before"]);
  EXPECT_EQ(report["opened"], Json::array()) << "a plain link click is not the opener's";
}

TEST_F(HostWindowTest, TopFrameStaysOnTheAppPage) {
  // about:blank, about:srcdoc, a blob: page, a data: page and a data: PDF.
  const Json report = report_of("top-frame");
  // A missing target would otherwise go unnoticed, as the loop checks only the entries that are
  // there.
  ASSERT_EQ(report["after"].size(), 5u) << report.dump(2);
  for (const auto& [target, href] : report["after"].items()) EXPECT_EQ(href, report["before"]) << target;
}

TEST_F(HostWindowTest, FramesStillShowInlineDocuments) {
  const fs::path done = dir_.path() / "done";
  XClient x(server_->display());
  // The scenario is given the path of a file that does not exist yet. The test creates it when it
  // has finished looking at the window.
  Child host({host_test, "--page", "index.html?scenario=inline-frames&done=" + url_component(done.string())},
             environment(), dir_.path());
  const unsigned long window = x.wait_for_window(host.pid(), "Zarvo", window_limit, [&] { return host.running(); });
  ASSERT_NE(window, 0ul) << host.describe();
  // The PDF's page, filled with rgb(51, 153, 102), shown by the frame.
  EXPECT_TRUE(x.wait_for_colour(window, 51, 153, 102, 20000, window_limit)) << "the data: PDF was not shown";
  // This has to come after the colour check and before the wait: written earlier, the window could
  // close while it is still being looked at.
  write_file(done, "");

  const ExitStatus exit = host.wait(run_limit);
  EXPECT_EQ(exit.code, 0) << host.describe();
  // The report is picked out here by hand because `run_scenario` would have waited for the end
  // before the window could be checked.
  std::optional<Json> report;
  std::istringstream lines(host.out());
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("REPORT ")) report = Json::parse(line.substr(7));
  ASSERT_TRUE(report) << host.describe();
  EXPECT_EQ((*report)["href"], "zarvo://app/index.html?scenario=inline-frames&done=" + url_component(done.string()));
  EXPECT_EQ((*report)["emptyFrameLoaded"], true);
  EXPECT_EQ((*report)["emptyFrameDocument"], "about:blank") << "a frame without a source lost its empty document";
}

TEST_F(HostWindowTest, OpenerTakesExternalLinksThatOpenInANewWindow) {
  const Json report = report_of("opener");
  // Links whose click has to be taken from the page and passed on. A result whose name is in
  // neither set must keep its default action.
  const std::set<std::string> handed_over = {
      "target _blank https", "ctrl https", "shift mailto", "target _blank tel", "click on element inside link",
      "link in shadow root",
  };
  // For such a link the default action is prevented as well, but by the page's own handler, so its
  // URL must not turn up in `opened`.
  const std::set<std::string> cancelled_by_page = {"cancelled by the page"};
  for (const Json& result : report["results"]) {
    const std::string name = result["name"];
    const bool expect_prevented = handed_over.count(name) || cancelled_by_page.count(name);
    EXPECT_EQ(result["prevented"], expect_prevented) << name;
  }
  EXPECT_EQ(report["direct"], Json({{"value", nullptr}}));
  // Seven URLs in order: one for each of the six links handed over and one for the direct call. An
  // extra, missing or repeated opening breaks the comparison.
  EXPECT_EQ(report["opened"], Json::parse(R"([
      "https://example.com/a", "https://example.com/b", "mailto:someone@example.com", "tel:+84123456789",
      "http://example.com/c", "https://example.com/d", "https://example.com/direct?x=1"])"));
  EXPECT_EQ(report["href"], "zarvo://app/index.html?scenario=opener") << "the page left";
}

TEST_F(HostWindowTest, OpenerHandsUrlToTheSystemDefaultHandler) {
  // A desktop entry set as the default https handler records its argument.
  const fs::path root = dir_.path();
  const fs::path record = root / "opened-urls";
  const fs::path handler = root / "record-url";
  // The script appends, so a second launch would add a second line and fail the comparison at the
  // end. The quotes around $1 keep the script's own shell from splitting or expanding the URL.
  write_file(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
  // write_file creates an ordinary file, which could not be started without the execute
  // permission.
  chmod(handler.c_str(), 0755);
  // This lies under the XDG_DATA_HOME of the fixture and the next file under its XDG_CONFIG_HOME,
  // so the user's real default browser is neither changed nor started. %u stands for the URL in
  // the Exec line.
  write_file(root / "data/applications/zarvo-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Zarvo Test Browser\nExec=" + handler.string() +
                 " %u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n");
  write_file(root / "config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/https=zarvo-test-browser.desktop\n");

  // A shell on the way would split this at the space and the semicolon and would run `id`.
  const std::string url = "https://example.com/a b?q=1&r=\"x\";$(id)";  // no shell may see it
  // The encoding turns the & inside the URL into %26, so it does not start a new parameter of the
  // page's own address.
  const Json report = report_of("real-opener&url=" + url_component(url), {"--system-opener"});
  EXPECT_EQ(report["open"], Json({{"value", nullptr}}));

  // The handler runs on its own; wait for its record.
  std::string recorded;
  // At most 1200 pauses of 50 ms, about a minute. Until the handler has written, `read_file`
  // returns an empty text, whether or not the file exists.
  for (int i = 0; i < 1200 && recorded.empty(); ++i) {
    recorded = read_file(record);
    if (recorded.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(recorded, url + "\n");
}

TEST_F(HostWindowTest, DialogsAnswerThePage) {
  const fs::path files = dir_.path() / "files";
  // Writing out/.keep also creates the folder `out`, into which a later dialog saves.
  for (const char* name : {"a.pdf", "b.pdf", "existing.pdf", "out/.keep"}) write_file(files / name, "%PDF-1.4\n");
  const std::string dir = files.string();
  const Json report = report_of("dialogs&dir=" + url_component(dir));

  EXPECT_EQ(report["alertReturnedUndefined"], true);
  EXPECT_EQ(report["confirmIsPromise"], true);
  EXPECT_EQ(report["confirmOk"], true);
  EXPECT_EQ(report["confirmCancel"], false);
  EXPECT_EQ(report["openSingle"], Json({{"value", dir + "/a.pdf"}}));
  EXPECT_EQ(report["openMultiple"], Json({{"value", {dir + "/a.pdf", dir + "/b.pdf"}}}));
  EXPECT_EQ(report["openCancel"], Json({{"value", nullptr}}));
  EXPECT_EQ(report["saveWholePath"], Json({{"value", dir + "/out/merged.pdf"}}));
  // With only a name suggested, the folder is up to the dialog, so just an absolute path with that
  // name is required. A cancelled or failed call gives the empty default and fails the check.
  const std::string bare = report["saveBareName"].value("value", "");
  EXPECT_TRUE(bare.starts_with("/") && bare.ends_with("/report.pdf")) << report["saveBareName"];
  EXPECT_EQ(report["saveExisting"], Json({{"value", dir + "/existing.pdf"}}));
  EXPECT_EQ(report["saveCancel"], Json({{"value", nullptr}}));
  EXPECT_EQ(report["badArgs"],
            Json({{"error", "invalid args `multiple` for command `plugin:dialog|open`: expected a boolean"}}));

  // What the dialogs looked like, in the order they appeared.
  const Json& log = report["log"];
  // Entries 3 to 5 are the open dialogs and 6, 7, 8 and 10 the save dialogs. Entry 9 is the
  // question that the save at 8 raised, which is why the last save is not number 9.
  ASSERT_EQ(log.size(), 11u) << log.dump(2);
  EXPECT_EQ(log[0]["text"], "Xin chào ✓");
  EXPECT_EQ(log[0]["question"], false);
  EXPECT_EQ(log[1]["text"], "Proceed?");
  EXPECT_EQ(log[1]["question"], true);
  // The filter was given for "pdf" and has to accept the upper-case ending as well, since file
  // names on Linux are case-sensitive.
  const Json pdf_filter = Json::array({{{"name", "PDF"}, {"accepts", {"doc.pdf", "DOC.PDF"}}}});
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(log[i]["action"], "open") << i;
    EXPECT_EQ(log[i]["filters"], pdf_filter) << i;
  }
  EXPECT_EQ(log[3]["multiple"], false);
  EXPECT_EQ(log[4]["multiple"], true);
  EXPECT_EQ(log[6]["currentName"], "merged.pdf");
  EXPECT_EQ(log[7]["currentName"], "report.pdf");
  EXPECT_EQ(log[8]["currentName"], "existing.pdf");
  for (int i : {6, 7, 8, 10}) {
    EXPECT_EQ(log[i]["action"], "save") << i;
    EXPECT_EQ(log[i]["overwriteConfirmation"], true) << i;
  }
  // Saving over existing.pdf asked first.
  EXPECT_EQ(log[9]["kind"], "message");
  EXPECT_NE(log[9]["text"].get<std::string>().find("existing.pdf"), std::string::npos) << log[9];
}

TEST_F(HostWindowTest, DialogsAreScriptedOnlyInAutomationMode) {
  const fs::path answers = dir_.path() / "answers.json";
  const fs::path log = dir_.path() / "dialogs.log";
  // Five answers for seven dialogs: save, open several, open one, confirm and alert use them up,
  // and the last confirm and save find none left.
  const std::string answers_text = R"(["/out/báo cáo.pdf", ["/a.pdf", "/b.pdf"], null, true, null])";
  const EnvChanges env = {{"ZARVO_DIALOG_ANSWERS", answers.string()}, {"ZARVO_DIALOG_LOG", log.string()}};
  const Json cancelled = {{"value", nullptr}};

  // A normal run ignores both variables: the native dialogs come up (the
  // responder cancels each) and the opener hands the URL on.
  write_file(answers, answers_text);
  // The native run must come first: it leaves the answers as they are, while the scripted run
  // empties the file.
  const Json native = report_of("scripted-dialogs", {}, env);
  EXPECT_EQ(native["nativeDialogs"], 7);
  for (const char* call : {"save", "openMultiple", "openSingle", "alert", "saveWhenNoneLeft"})
    EXPECT_EQ(native[call], cancelled) << call;
  EXPECT_EQ(native["confirm"], Json({{"value", false}}));
  EXPECT_EQ(native["launched"], Json::array({"https://example.com/help?q=1"}));
  // Reading an answer would have shortened this file, so the unchanged text shows that it was not
  // used.
  EXPECT_EQ(read_file(answers), answers_text);
  EXPECT_FALSE(fs::exists(log));

  // Automation mode: the file answers, in order, and the log records every
  // call; the opener still checks its scope but launches nothing.
  const Json scripted = report_of("scripted-dialogs", {"--automation"}, env);
  EXPECT_EQ(scripted["nativeDialogs"], 0);
  EXPECT_EQ(scripted["save"], Json({{"value", "/out/báo cáo.pdf"}}));
  EXPECT_EQ(scripted["openMultiple"], Json({{"value", {"/a.pdf", "/b.pdf"}}}));
  EXPECT_EQ(scripted["openSingle"], cancelled);
  EXPECT_EQ(scripted["confirm"], Json({{"value", true}}));
  EXPECT_EQ(scripted["alert"], cancelled);
  EXPECT_EQ(scripted["confirmWhenNoneLeft"], Json({{"value", false}}));
  EXPECT_EQ(scripted["saveWhenNoneLeft"], cancelled);
  EXPECT_EQ(scripted["openUrl"], cancelled);
  // The address is refused although nothing would be launched, so a scripted run meets the same
  // rule as a normal one.
  EXPECT_EQ(scripted["openFile"], Json({{"error", "Not allowed to open url file:///etc/passwd"}}));
  EXPECT_EQ(scripted["launched"], Json::array());
  EXPECT_EQ(Json::parse(read_file(answers)), Json::array());

  std::vector<std::string> kinds;
  std::istringstream lines(read_file(log));
  for (std::string line; std::getline(lines, line);) kinds.push_back(Json::parse(line)["kind"]);
  // Seven dialogs and one opened URL. The refused file URL leaves no line.
  EXPECT_EQ(kinds, (std::vector<std::string>{"save", "open", "open", "confirm", "message", "confirm", "save",
                                             "open_url"}));
}

TEST_F(HostWindowTest, LocalStorageSurvivesARestart) {
  // Two separate processes, so the value has to reach the disk before the first one ends. Both use
  // the data folder of this test.
  EXPECT_EQ(report_of("storage-write&value=vi")["written"], "vi");
  EXPECT_EQ(report_of("storage-read")["value"], "vi");
}

}  // namespace
