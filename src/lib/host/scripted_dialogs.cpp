#include "lib/host/scripted_dialogs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "lib/fs_util.h"

namespace zarvo::host {

namespace {

std::optional<std::string> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

Json argument_or_null(const Json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? Json(nullptr) : *it;
}

}  // namespace

ScriptedDialogs ScriptedDialogs::from_environment() {
  return ScriptedDialogs(environment_path("ZARVO_DIALOG_ANSWERS"), environment_path("ZARVO_DIALOG_LOG"));
}

Json ScriptedDialogs::answer(std::string_view kind, const Json& args) {
  log(Json{{"kind", kind},
           {"filters", argument_or_null(args, "filters")},
           {"defaultPath", argument_or_null(args, "defaultPath")},
           {"multiple", argument_or_null(args, "multiple")},
           {"message", argument_or_null(args, "message")}});
  if (auto next = take_next_answer()) return std::move(*next);
  return kind == "confirm" ? Json(false) : Json(nullptr);
}

void ScriptedDialogs::log_opened_url(const std::string& url) { log(Json{{"kind", "open_url"}, {"url", url}}); }

// The file is read afresh for every call, since the test that drives the
// program may have added answers meanwhile. An answer counts only once the
// rest is written back (atomically, by rename): one that could not be taken
// off the file is not given, or the same answer would come again.
std::optional<Json> ScriptedDialogs::take_next_answer() {
  if (!answers_file_) return std::nullopt;
  auto text = read_file(*answers_file_);
  if (!text) return std::nullopt;
  Json answers = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!answers.is_array() || answers.empty()) return std::nullopt;
  Json next = answers.front();
  answers.erase(answers.begin());

  auto rest = OutputFile::beside(*answers_file_);
  if (!rest) return std::nullopt;
  {
    std::ofstream out(rest->path(), std::ios::binary | std::ios::trunc);
    out << to_json_text(answers);
    if (!out.flush()) return std::nullopt;
  }
  if (!rest->commit()) return std::nullopt;
  return next;
}

// One write per line with O_APPEND, so lines never interleave.
void ScriptedDialogs::log(const Json& line) {
  if (!log_file_) return;
  const int fd = ::open(log_file_->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = to_json_text(line) + "\n";
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace zarvo::host
