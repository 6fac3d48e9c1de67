// Dialog answers from a file and the dialog log of automation mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/fs_util.h"
#include "lib/host/scripted_dialogs.h"

namespace {

using zarvo::Json;
using zarvo::host::ScriptedDialogs;
namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next call reads it.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parses line by line, so each record has to be a complete JSON document on one line.
std::vector<Json> log_lines(const std::string& path) {
  std::vector<Json> lines;
  std::istringstream in(read(path));
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

TEST(ScriptedDialogs, AnswersInOrderFromTheFileAsItIsNow) {
  auto made = zarvo::TempDir::create();
  // `dir` refers to the folder object inside `made`, so `made` has to stay alive for the whole
  // test.
  const zarvo::TempDir& dir = made.value();
  const std::string answers = dir.file("answers.json"), log = dir.file("dialogs.log");
  write(answers, R"(["/out/báo cáo.pdf", ["/a.pdf", "/b.pdf"]])");
  ScriptedDialogs dialogs(answers, log);

  const Json pdf = Json::parse(R"([{"name": "PDF", "extensions": ["pdf"]}])");
  EXPECT_EQ(dialogs.answer("save", {{"filters", pdf}, {"defaultPath", "báo cáo.pdf"}}), "/out/báo cáo.pdf");
  // The file held two answers. The save took the first, so one is left, and that one is itself an
  // array: the two paths for the open call that follows.
  EXPECT_EQ(Json::parse(read(answers)), Json::parse(R"([["/a.pdf", "/b.pdf"]])")) << "the rest is written back";
  EXPECT_EQ(dialogs.answer("open", {{"filters", pdf}, {"multiple", true}}), Json::parse(R"(["/a.pdf", "/b.pdf"])"));

  // A test adds answers while the program runs.
  write(answers, "[true, null]");
  EXPECT_EQ(dialogs.answer("confirm", {{"message", "Thay thế?"}}), true);
  EXPECT_EQ(dialogs.answer("message", {{"message", "Xong"}}), nullptr);
  EXPECT_EQ(Json::parse(read(answers)), Json::array());
  // The two answers of the rewritten file are used up. A confirm then falls back to false, where
  // other dialogs fall back to null, and the call still gets its log line.
  EXPECT_EQ(dialogs.answer("confirm", Json::object()), false) << "no answer left";
  dialogs.log_opened_url("https://example.com/?q=1");

  // A dialog record has the same five keys whatever the call passed, with null for an absent
  // argument. An opened URL has a shorter record with just the kind and the URL.
  const std::vector<Json> expected = {
      {{"kind", "save"}, {"filters", pdf}, {"defaultPath", "báo cáo.pdf"}, {"multiple", nullptr}, {"message", nullptr}},
      {{"kind", "open"}, {"filters", pdf}, {"defaultPath", nullptr}, {"multiple", true}, {"message", nullptr}},
      {{"kind", "confirm"}, {"filters", nullptr}, {"defaultPath", nullptr}, {"multiple", nullptr}, {"message", "Thay thế?"}},
      {{"kind", "message"}, {"filters", nullptr}, {"defaultPath", nullptr}, {"multiple", nullptr}, {"message", "Xong"}},
      {{"kind", "confirm"}, {"filters", nullptr}, {"defaultPath", nullptr}, {"multiple", nullptr}, {"message", nullptr}},
      {{"kind", "open_url"}, {"url", "https://example.com/?q=1"}},
  };
  EXPECT_EQ(log_lines(log), expected);
}

TEST(ScriptedDialogs, NoUsableAnswerMeansCancel) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
  };
  // In each case the file yields no answer, for a different reason, and the outcome has to be the
  // same.
  const Case cases[] = {
      {"missing file", nullptr},
      {"empty array", "[]"},
      {"not JSON", "[\"/a.pdf\""},
      {"not an array", R"({"answer": "/a.pdf"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = zarvo::TempDir::create();
  const zarvo::TempDir& dir = made.value();
    const std::string answers = dir.file("answers.json");
    // The case without content leaves the file absent, so the check below can tell whether asking
    // for an answer created one.
    if (c.content) write(answers, c.content);
    ScriptedDialogs dialogs(answers, dir.file("dialogs.log"));
    EXPECT_EQ(dialogs.answer("open", Json::object()), nullptr);
    EXPECT_EQ(dialogs.answer("save", Json::object()), nullptr);
    EXPECT_EQ(dialogs.answer("message", Json::object()), nullptr);
    EXPECT_EQ(dialogs.answer("confirm", Json::object()), false);
    // Content that gives no answer has to stay byte for byte as it was; it must not be replaced by
    // an empty array.
    if (c.content) EXPECT_EQ(read(answers), c.content) << "the file was changed";
    else EXPECT_FALSE(fs::exists(answers));
    EXPECT_EQ(log_lines(dir.file("dialogs.log")).size(), 4u) << "every call is logged";
  }

  // A folder where the file should be is unreadable; no file named at all
  // answers the same.
  auto made = zarvo::TempDir::create();
  const zarvo::TempDir& dir = made.value();
  // These objects also have no log file, so answering has to work without one.
  EXPECT_EQ(ScriptedDialogs(dir.path(), std::nullopt).answer("confirm", Json::object()), false);
  EXPECT_EQ(ScriptedDialogs(std::nullopt, std::nullopt).answer("open", Json::object()), nullptr);
}

}  // namespace
