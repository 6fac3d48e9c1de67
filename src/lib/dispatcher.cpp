#include "lib/dispatcher.h"

#include <exception>
#include <future>
#include <thread>

#include "lib/format.h"

namespace zarvo {

Dispatcher::Dispatcher(Settings settings) : Dispatcher(std::move(settings), command_table()) {}

Dispatcher::Dispatcher(Settings settings, std::span<const CommandSpec> table)
    : settings_(std::move(settings)), table_(table) {}

std::string Dispatcher::not_found_message(std::string_view name) {
  return format_message("Command {} not found", {name});
}

Reply run_command(const CommandSpec& command, const Payload& payload, const Settings& settings) {
  try {
    Args args(command.name, payload, settings);
    return command.body(args);
  } catch (const ArgumentError& e) {
    return Reply::failure(e.what());
  } catch (const std::exception& e) {
    // Commands answer their own failures; this only keeps an unexpected
    // fault from taking the window down with it.
    return Reply::failure(std::string("Lỗi không mong đợi: ") + e.what());
  } catch (...) {
    return Reply::failure("Lỗi không mong đợi.");
  }
}

namespace {

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
  for (const CommandSpec& command : table)
    if (command.name == name) return &command;
  return nullptr;
}

void send(const ReplySink& sink, Reply reply) {
  try {
    sink(std::move(reply));
  } catch (...) {
    // A sink that fails has nobody left to tell.
  }
}

}  // namespace

bool Dispatcher::dispatch(CommandCall call) const {
  const CommandSpec* command = find_command(table_, call.name);
  if (!command) return false;
  if (command->synchronous) {
    send(call.reply, run_command(*command, call.payload, settings_));
    return true;
  }
  // A thread per task: a tool may wait on a script for as long as it runs, so
  // a fixed pool could be starved by a few hung calls. Nothing joins the task;
  // its only output is its reply.
  try {
    std::thread([command, settings = settings_, call = std::move(call)]() mutable {
      send(call.reply, run_command(*command, call.payload, settings));
    }).detach();
  } catch (const std::system_error& e) {
    send(call.reply, Reply::failure(std::string("Không thể bắt đầu tác vụ: ") + e.what()));
  }
  return true;
}

Reply Dispatcher::call(std::string_view name, const Json& args) const {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto answered = promise->get_future();
  CommandCall call{std::string(name), Payload(args),
                   [promise](Reply reply) { promise->set_value(std::move(reply)); }};
  if (!dispatch(std::move(call))) return Reply::failure(not_found_message(name));
  return answered.get();
}

}  // namespace zarvo
