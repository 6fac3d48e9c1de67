/*
 * Checks the small commands (home folder, reading a file as base64, showing a file in the file
 * manager), the JSON text of the shared result records, and the exit codes of zarvo-invoke. Most
 * tests call a command in-process and compare the reply body, which is JSON on success and a plain
 * message on failure. The file manager test needs a session bus, where a Python child process
 * takes the file manager's place and logs what it is asked to show.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/process.h"
#include "lib/records.h"
#include "support/test_support.h"

namespace zarvo {
namespace {

using test::invoke;

TEST(GetHomeDir, AnswersTheHomeFolderAsGiven) {
  const char* saved = getenv("HOME");
  setenv("HOME", "/home/ngọc/", 1);
  Reply reply = invoke("get_home_dir", Json::object());
  // Restored before the first assertion, because a failing ASSERT leaves the test at once and
  // would keep the changed HOME for later tests.
  saved ? setenv("HOME", saved, 1) : unsetenv("HOME");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(Json::parse(reply.body), "/home/ngọc/");
}

TEST(ReadFileBase64, LimitsAndEncoding) {
  test::Scratch scratch;
  const std::uint64_t ten_mib = 10 * 1024 * 1024;
  test::write_file(scratch.path("exact"), std::string(ten_mib, 'a'));
  test::write_file(scratch.path("over"), std::string(ten_mib + 1, 'a'));
  test::write_file(scratch.path("empty"), "");
  test::write_file(scratch.path("one"), "abcd");
  test::write_file(scratch.path("two"), "abcde");
  struct Case {
    std::string file;
    Json max_mb;  // null: argument absent
    bool ok;
    std::string body;  // expected text (for small files) or message
  };
  // The limit is inclusive and defaults to 10 MiB: exactly 10485760 bytes pass, one more is
  // refused, and the same file passes with a limit of 11. A limit of 0 is a real limit, not
  // "unlimited": four bytes are too many, an empty file still fits.
  const Case cases[] = {
      {"exact", nullptr, true, ""},
      {"over", nullptr, false, "TOO_LARGE"},
      {"over", Json(11), true, ""},
      {"one", Json(0), false, "TOO_LARGE"},
      {"empty", Json(0), true, ""},
      {"one", nullptr, true, "YWJjZA=="},
      {"two", nullptr, true, "YWJjZGU="},
      {"one", Json(nullptr), true, "YWJjZA=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.max_mb.dump());
    Json args{{"filePath", scratch.path(c.file)}};
    // For "one" a null limit is sent as an explicit JSON null, which must act like no limit given;
    // for the other files a null leaves the argument out.
    if (!c.max_mb.is_null() || c.file == "one") args["maxSizeMb"] = c.max_mb;
    Reply reply = invoke("read_file_base64", args);
    EXPECT_EQ(reply.ok, c.ok) << reply.body.substr(0, 200);
    if (!c.ok) {
      EXPECT_EQ(reply.body, c.body);
    } else if (c.file == "exact") {
      // Base64 turns each started group of 3 bytes into 4 characters: 10485760 bytes make 3495254
      // groups, so 13981016 characters. The text of the large files is not compared.
      EXPECT_EQ(Json::parse(reply.body).get<std::string>().size(), 13981016u);
    } else if (c.file != "over") {
      EXPECT_EQ(Json::parse(reply.body), c.body);
    }
  }
}

TEST(ReadFileBase64, UnreadablePathsAreRefused) {
  test::Scratch scratch;
  ASSERT_EQ(mkfifo(scratch.path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(invoke("read_file_base64", {{"filePath", scratch.path("missing")}}).body,
            "Cannot read file: No such file or directory (os error 2)");
  EXPECT_EQ(invoke("read_file_base64", {{"filePath", scratch.root()}}).body,
            "Cannot read file: Is a directory (os error 21)");
  // A FIFO would block the window forever; it is refused at once.
  Reply fifo = invoke("read_file_base64", {{"filePath", scratch.path("fifo")}});
  EXPECT_FALSE(fifo.ok);
  EXPECT_EQ(fifo.body.rfind("Cannot read file: ", 0), 0u) << fifo.body;
}

// Stands in for the desktop's file manager on the session bus and writes
// the items it was asked to show into a file.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& log) {
    // ShowItems takes a list of URIs and a startup id; only the URIs are logged, one per line. The
    // log is closed before the call is answered, so a caller that waits for the answer can read it
    // straight away.
    const std::string service = R"(
import sys
from gi.repository import Gio, GLib
XML = '''<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>'''
log = sys.argv[1]
def call(conn, sender, path, iface, method, params, invocation):
    with open(log, 'a') as f:
        f.write('\n'.join(params.unpack()[0]) + '\n')
    invocation.return_value(None)
def acquired(conn, name):
    conn.register_object('/org/freedesktop/FileManager1', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call)
    print('ready', flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.FileManager1', Gio.BusNameOwnerFlags.NONE,
                 acquired, None, lambda *a: sys.exit(1))
GLib.MainLoop().run()
)";
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      execl(ZARVO_PYTHON, ZARVO_PYTHON, "-c", service.c_str(), log.c_str(), nullptr);
      // Reached only if execl fails; _exit skips the exit handlers copied from the test process.
      _exit(127);
    }
    // The parent must give up its write end, or the read below would wait forever when the child
    // dies without printing; now it sees end of file and ready_ stays false.
    close(out[1]);
    char buffer[16] = {};
    ready_ = read(out[0], buffer, sizeof buffer - 1) > 0 && std::string(buffer).rfind("ready", 0) == 0;
    close(out[0]);
  }
  ~FakeFileManager() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Collects the child so that it does not remain as a zombie.
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(ShowInFinder, AsksTheFileManagerToShowTheItem) {
  // Needs the session bus the test command starts.
  ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run the tests inside a D-Bus session";
  test::Scratch scratch;
  // Declared after scratch, so it is destroyed first and the child is stopped before its log
  // folder is removed.
  FakeFileManager manager(scratch.path("shown"));
  ASSERT_TRUE(manager.ready());
  test::write_file(scratch.path("kết quả.pdf"), "%PDF-1.4\n");
  Reply reply = invoke("show_in_finder", {{"path", scratch.path("kết quả.pdf")}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, "null");
  // Each UTF-8 byte outside ASCII is percent-encoded: ế is E1 BA BF, ả is E1 BA A3, and the space
  // becomes %20. The folder is inserted as it stands, so its path must need no encoding.
  EXPECT_EQ(test::read_whole_file(scratch.path("shown")),
            "file://" + scratch.root() + "/k%E1%BA%BFt%20qu%E1%BA%A3.pdf\n");
}

TEST(SharedRecords, KeyOrderAndEscaping) {
  OutputPagesResult pages{"C:\\out\\tệp.pdf", 0, "Đã gộp \"2\" file\n\tthành công\x01/"};
  EXPECT_EQ(Reply::success(pages.to_json()).body,
            "{\"output_path\":\"C:\\\\out\\\\tệp.pdf\",\"total_pages\":0,"
            "\"message\":\"Đã gộp \\\"2\\\" file\\n\\tthành công\\u0001/\"}");
  OutputResult output{"/o.pdf", "Xong\r\b\f"};
  EXPECT_EQ(Reply::success(output.to_json()).body, R"({"output_path":"/o.pdf","message":"Xong\r\b\f"})");
}

TEST(ZarvoInvoke, ExitCodesAndOutput) {
  test::Scratch scratch;
  test::write_file(scratch.path("a"), "abc");
  auto ok = test::run_zarvo_invoke({"read_file_base64", Json{{"filePath", scratch.path("a")}}.dump()});
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out, "\"YWJj\"\n");
  // A refused command gives 1 and still prints its message as a JSON string; arguments that are
  // not JSON, or no command at all, give 2. The JSON argument may be left out, as for
  // get_home_dir.
  auto refused = test::run_zarvo_invoke({"no_such_tool", "{}"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "\"Command no_such_tool not found\"\n");
  auto home = test::run_zarvo_invoke({"get_home_dir"});
  EXPECT_EQ(home.exit_code, 0);
  EXPECT_EQ(test::run_zarvo_invoke({"read_file_base64", "{not json"}).exit_code, 2);
  EXPECT_EQ(test::run_zarvo_invoke({}).exit_code, 2);
}

}  // namespace
}  // namespace zarvo
