#pragma once

// In automation mode (the program started with --automation, as WebDriver
// does) native dialogs cannot be answered by the driver, so the host
// answers them from a file instead and records what was asked:
//
//   ZARVO_DIALOG_ANSWERS  a file holding a JSON array. Each open, save,
//                         message or confirm call takes the array's first
//                         element as its value (null: cancelled, a path, a
//                         list of paths, true or false) and writes the rest
//                         back, so a test may add answers while the program
//                         runs. A missing, unreadable or empty file answers
//                         "cancelled" (null, false for confirm).
//   ZARVO_DIALOG_LOG      when set, a file to which each call appends one
//                         JSON line {"kind": "open"|"save"|"message"|
//                         "confirm", "filters", "defaultPath", "multiple",
//                         "message"}, the page's own values or null; the
//                         opener appends {"kind": "open_url", "url"} and
//                         starts nothing.
//
// Outside automation mode the host never reads these variables.

#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"

namespace zarvo::host {

class ScriptedDialogs {
 public:
  ScriptedDialogs(std::optional<std::string> answers_file, std::optional<std::string> log_file)
      : answers_file_(std::move(answers_file)), log_file_(std::move(log_file)) {}

  // From ZARVO_DIALOG_ANSWERS and ZARVO_DIALOG_LOG (unset or empty: none).
  static ScriptedDialogs from_environment();

  // Logs a dialog call of `kind` ("open", "save", "message", "confirm")
  // with the page's arguments and answers it with the next scripted value.
  Json answer(std::string_view kind, const Json& args);

  // Logs a URL the opener would have handed to the system.
  void log_opened_url(const std::string& url);

 private:
  std::optional<Json> take_next_answer();
  void log(const Json& line);

  std::optional<std::string> answers_file_;
  std::optional<std::string> log_file_;
};

}  // namespace zarvo::host
