#include "commands/shared/page_helpers.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "lib/script_run.h"

namespace zarvo {
namespace {

class HelperSlots {
 public:
  explicit HelperSlots(unsigned count) : free_(count) {}

  // False when `stop` was requested before a slot came free.
  bool acquire(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait(lock, stop, [&] { return free_ > 0; })) return false;
    --free_;
    return true;
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any freed_;
  unsigned free_;
};

HelperSlots& slots() {
  static HelperSlots shared(page_helper_slots());
  return shared;
}

}  // namespace

unsigned page_helper_slots() { return std::max(1u, std::thread::hardware_concurrency()); }

std::vector<Result<ProcessResult>> run_page_scripts(const std::string& python, const std::string& script,
                                                    unsigned count,
                                                    const std::function<std::vector<std::string>(unsigned)>& args_for,
                                                    std::stop_source& stop) {
  std::vector<std::optional<Result<ProcessResult>>> runs(count);
  {
    std::vector<std::jthread> threads;
    for (unsigned k = 0; k < count; ++k) {
      threads.emplace_back([&, k] {
        if (!slots().acquire(stop.get_token())) {
          ProcessResult never_started;
          never_started.stopped = true;
          runs[k] = std::move(never_started);
          return;
        }
        auto run = run_python_script(python, script, args_for(k), std::nullopt, stop.get_token());
        slots().release();
        if (!run || (run->exit_code != 0 && !run->stopped)) stop.request_stop();
        runs[k] = std::move(run);
      });
    }
  }
  std::vector<Result<ProcessResult>> results;
  for (auto& run : runs) results.push_back(std::move(*run));
  return results;
}

}  // namespace zarvo
