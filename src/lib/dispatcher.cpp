#include "lib/dispatcher.h"

#include <pthread.h>

#include <exception>
#include <future>
#include <memory>
#include <system_error>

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

// The stack of a task's thread, whatever the process's limit says: PDF work
// walks object structures (in QPDF) recursively. The depth limits on the
// files the tools accept (see pdf_io.h) keep well inside it.
constexpr size_t kTaskStack = 16 * 1024 * 1024;

// Starts a detached thread running `work`; throws std::system_error when no
// thread can be made.
void start_detached(std::function<void()> work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kTaskStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* argument) -> void* {
        std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(argument));
        (*task)();
        return nullptr;
      },
      owned.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) throw std::system_error(error, std::generic_category());
  owned.release();  // the thread owns it now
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
  auto task = std::make_shared<CommandCall>(std::move(call));
  try {
    start_detached([command, settings = settings_, task] {
      send(task->reply, run_command(*command, task->payload, settings));
    });
  } catch (const std::system_error& e) {
    send(task->reply, Reply::failure(std::string("Không thể bắt đầu tác vụ: ") + e.what()));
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
