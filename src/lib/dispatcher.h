#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/json.h"
#include "lib/settings.h"

namespace zarvo {

// The one answer of a command: a JSON value (as compact JSON text) or a
// message string.
struct Reply {
  bool ok = false;
  std::string body;  // ok: JSON text of the value; otherwise the message

  static Reply success(const Json& value) { return {true, to_json_text(value)}; }
  static Reply failure(std::string message) { return {false, std::move(message)}; }

  // The reply as JSON text either way (a failure as one JSON string), which
  // is what travels back to the page.
  std::string json_text() const { return ok ? body : to_json_text(Json(body)); }
};

using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<Json, Bytes>;
using ReplySink = std::function<void(Reply)>;

// One invoke call: name, arguments and the one-shot way back. The sink may
// be called from any thread and is called exactly once.
struct CommandCall {
  std::string name;
  Payload payload;
  ReplySink reply;
};

// Thrown by the argument readers; the command wrapper turns it into the
// reply, so no work starts after a bad argument.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by a value reader (record readers included) with the description of
// what was found and what was expected; Args wraps it into the full message.
class ValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a command's arguments from its payload with the exact texts the
// front end shows.
class Args {
 public:
  Args(std::string_view command, const Payload& payload, const Settings& settings)
      : command_(command), payload_(payload), settings_(settings) {}

  std::string text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::int32_t i32(std::string_view key) const;
  float f32(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;
  std::optional<std::uint64_t> optional_u64(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  // Absent or null: nothing.
  std::optional<std::vector<std::string>> optional_text_list(std::string_view key) const;
  std::vector<std::uint32_t> u32_list(std::string_view key) const;
  // A file or folder path: text that holds no NUL character. The system
  // would end the path at the first one, so the file a tool touched would not
  // be the one named; every path argument is read this way.
  std::string path(std::string_view key) const;
  std::vector<std::string> path_list(std::string_view key) const;

  // A required argument read by a reader of the caller's own (record
  // arguments); the reader throws ValueError with its description.
  template <class Reader>
  auto read(std::string_view key, Reader reader) const -> decltype(reader(std::declval<const Json&>())) {
    const Json& value = required(key);
    try {
      return reader(value);
    } catch (const ValueError& e) {
      throw invalid(key, e.what());
    }
  }

  // An optional argument read by a reader of the caller's own; absent or
  // null gives nothing.
  template <class Reader>
  auto read_optional(std::string_view key, Reader reader) const
      -> std::optional<decltype(reader(std::declval<const Json&>()))> {
    const Json* value = optional(key);
    if (!value || value->is_null()) return std::nullopt;
    return read(key, reader);
  }

  std::string_view command() const { return command_; }
  const Settings& settings() const { return settings_; }

 private:
  const Json& required(std::string_view key) const;
  const Json* optional(std::string_view key) const;
  ArgumentError invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const Payload& payload_;
  const Settings& settings_;
};

// The JSON-reader texts for values of each argument type; shared with record
// readers. Each throws ValueError on a refused value.
namespace read_value {
std::string describe(const Json& v);  // "integer `-1`", "string \"x\"", "null", ...
[[noreturn]] void invalid_type(const Json& v, std::string_view expected);
[[noreturn]] void invalid_value(const Json& v, std::string_view expected);
std::string text(const Json& v);
std::string path(const Json& v);
bool boolean(const Json& v);
std::uint32_t u32(const Json& v);
std::int32_t i32(const Json& v);
float f32(const Json& v);
double f64(const Json& v);
std::uint64_t u64(const Json& v);
}  // namespace read_value

using CommandBody = Reply (*)(const Args&);

struct CommandSpec {
  std::string_view name;
  bool synchronous;
  CommandBody body;
};

// Every command the program knows; each tool unit contributes its own.
std::span<const CommandSpec> command_table();

// Maps a command name to its command, runs synchronous commands inside the
// call and every other one as a task on a thread of its own.
class Dispatcher {
 public:
  explicit Dispatcher(Settings settings = {});
  // With a table of one's own (tests of the dispatching itself).
  Dispatcher(Settings settings, std::span<const CommandSpec> table);

  // True when the name is a command: the call then belongs to it and is
  // answered through its sink. False leaves the call unanswered for the host,
  // which replies with not_found_message().
  bool dispatch(CommandCall call) const;

  // Sends a call and waits for its reply (tests and zarvo-invoke).
  Reply call(std::string_view name, const Json& args) const;

  static std::string not_found_message(std::string_view name);

 private:
  Settings settings_;
  std::span<const CommandSpec> table_;
};

// Runs one command body with its arguments, turning argument errors and any
// escaping exception into a failure reply.
Reply run_command(const CommandSpec& command, const Payload& payload, const Settings& settings);

}  // namespace zarvo
