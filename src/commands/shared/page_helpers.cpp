#include "commands/shared/page_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "commands/shared/page_limits.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/script_run.h"

namespace zarvo {
namespace {

class HelperSlots {
 public:
  explicit HelperSlots(unsigned count) : free_(count) {}

  // False when `stop` was requested before a slot came free. A page in view
  // (`first`) takes the next free slot before any page drawn ahead.
  bool acquire(std::stop_token stop, bool first = false) {
    std::unique_lock lock(mutex_);
    if (first) ++first_waiting_;
    bool got = freed_.wait(lock, stop, [&] { return free_ > 0 && (first || first_waiting_ == 0); });
    if (first) {
      --first_waiting_;
      freed_.notify_all();  // pages drawn ahead may go now, if slots are left
    }
    if (!got) return false;
    --free_;
    return true;
  }

  // Waits as acquire() does for a page drawn ahead, then takes as many of
  // the free slots as it may use, up to `most`; none when `stop` came first.
  unsigned acquire_up_to(unsigned most, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait(lock, stop, [&] { return free_ > 0 && first_waiting_ == 0; })) return 0;
    unsigned taken = std::min(std::max(1u, most), free_);
    free_ -= taken;
    return taken;
  }

  void release(unsigned count = 1) {
    {
      std::lock_guard lock(mutex_);
      free_ += count;
    }
    freed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any freed_;
  unsigned free_;
  unsigned first_waiting_ = 0;
};

HelperSlots& slots() {
  static HelperSlots shared(page_helper_slots());
  return shared;
}

using Clock = std::chrono::steady_clock;

// A helper no page was asked of for this long ends (its interpreter and
// documents hold tens of megabytes).
constexpr auto kIdleHelperLife = std::chrono::seconds(30);
// A page no longer wanted while being drawn: most pages are done within
// this, and the helper stays warm for the next; a page still drawing then
// costs its helper. A helper drawing pages in view is given longer: it has
// the document open for the next screen on the same file (grid, crop,
// signature, editor), which would otherwise start, import and open again.
constexpr auto kCancelledPageGrace = std::chrono::milliseconds(500);
constexpr auto kCancelledPageInViewGrace = std::chrono::seconds(3);
// The helper ends itself at a page's time limit; this much later the
// program ends it, should it not have.
constexpr auto kPageLimitSlack = std::chrono::seconds(5);
// The helper's error output kept for a message (only the beginning is shown).
constexpr size_t kKeptErrorBytes = 16 * 1024;
constexpr int kPollMilliseconds = 50;

struct PageJob {
  Settings settings;
  std::string script;
  std::string file_path;
  std::uint32_t page = 0;
  std::uint32_t width = 0;
  PageLane lane = PageLane::in_view;
  std::stop_token stop;
  std::optional<PageImageAnswer> answer;  // with the pool's lock held
};

PageImageAnswer answer_of(PageImageAnswer::Kind kind, std::string error = {}) {
  PageImageAnswer answer;
  answer.kind = kind;
  answer.error = std::move(error);
  return answer;
}

// One long-lived helper (shared/page_server.py), owned by one thread.
class PageHelper {
 public:
  PageHelper() = default;
  PageHelper(const PageHelper&) = delete;
  PageHelper& operator=(const PageHelper&) = delete;
  ~PageHelper() { end(); }

  PageImageAnswer serve(const PageJob& job) {
    std::string identity = job.settings.python + '\0' + job.script;
    if (process_.pid > 0 && (identity_ != identity || has_ended())) end();
    if (process_.pid <= 0) {
      auto started = start_python_script(job.settings.python, job.script);
      if (!started) return answer_of(PageImageAnswer::Kind::not_started, started.error());
      process_ = *started;
      identity_ = std::move(identity);
      errors_open_ = true;
      for (int fd : {process_.output, process_.errors}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    errors_.clear();
    std::string request = "x" + hex_text(job.file_path) + " " + std::to_string(job.page) + " " +
                          std::to_string(job.width) + "\n";
    // A helper gone meanwhile shows below, as the end of its output.
    (void)write_all(process_.input, request);
    return await_answer(job);
  }

  void end() {
    if (process_.pid > 0) end_running_process(process_);
  }

  bool running() const { return process_.pid > 0; }

 private:
  bool has_ended() const {
    pollfd fd{process_.output, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR)) && !(fd.revents & POLLIN);
  }

  PageImageAnswer await_answer(const PageJob& job) {
    std::string got;
    const auto started = Clock::now();
    std::optional<Clock::time_point> give_up;
    if (job.settings.page_time_limit.count() > 0) give_up = started + job.settings.page_time_limit + kPageLimitSlack;
    std::optional<Clock::time_point> cancelled_at;
    for (;;) {
      if (auto answer = complete_answer(got)) return std::move(*answer);
      auto now = Clock::now();
      if (job.stop.stop_requested() && !cancelled_at) cancelled_at = now;
      auto grace = job.lane == PageLane::in_view ? kCancelledPageInViewGrace : kCancelledPageGrace;
      if (cancelled_at && now - *cancelled_at >= grace) {
        end();
        return answer_of(PageImageAnswer::Kind::cancelled);
      }
      if (give_up && now >= *give_up) {
        end();
        return answer_of(PageImageAnswer::Kind::time_limit, page_time_limit_text(std::to_string(job.page), job.settings));
      }
      pollfd fds[2] = {{process_.output, POLLIN, 0}, {process_.errors, POLLIN, 0}};
      if (::poll(fds, errors_open_ ? 2 : 1, kPollMilliseconds) < 0 && errno != EINTR) break;
      if (errors_open_ && fds[1].revents) errors_open_ = drain(process_.errors, errors_, kKeptErrorBytes);
      if (fds[0].revents && !drain(process_.output, got, std::string::npos)) break;
    }
    if (auto answer = complete_answer(got)) return std::move(*answer);
    // The helper ended without an answer: at the page's time limit, or it
    // failed (a crash, memory refused outside the page).
    while (errors_open_) errors_open_ = drain(process_.errors, errors_, kKeptErrorBytes);
    std::string program = job.settings.python;
    auto ended = end_running_process(process_);
    if (ended.signal == SIGALRM)
      return answer_of(PageImageAnswer::Kind::time_limit, page_time_limit_text(std::to_string(job.page), job.settings));
    std::string note = ended.signal != 0 ? signal_end_note(program, ended.signal) : std::string();
    return answer_of(PageImageAnswer::Kind::failed, note + string_from_utf8_lossy(errors_));
  }

  // Reads what the pipe has now into `sink` (kept to `limit` bytes); false
  // once the pipe is closed.
  static bool drain(int fd, std::string& sink, size_t limit) {
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        if (sink.size() < limit) sink.append(buffer, std::min(static_cast<size_t>(got), limit - sink.size()));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      return got < 0 && errno == EAGAIN;
    }
  }

  // The answer, once `got` holds all of it (an image's bytes are moved out
  // of it, not copied: at two device pixels per CSS pixel a heavy page's
  // image is 10 MB).
  std::optional<PageImageAnswer> complete_answer(std::string& got) {
    size_t line_end = got.find('\n');
    if (line_end == std::string::npos) return std::nullopt;
    std::istringstream header(got.substr(0, line_end));
    std::string kind;
    header >> kind;
    PageImageAnswer answer;
    if (kind == "IMG") {
      size_t bytes = 0;
      header >> answer.page >> answer.width >> answer.height >> answer.document_pages >> bytes;
      if (header && got.size() - line_end - 1 < bytes) return std::nullopt;
      if (header) {
        answer.kind = PageImageAnswer::Kind::image;
        got.erase(0, line_end + 1);
        got.resize(bytes);
        answer.png = std::move(got);
        return answer;
      }
    } else if (kind == "NOPAGE") {
      header >> answer.document_pages;
      answer.kind = PageImageAnswer::Kind::no_such_page;
      return answer;
    } else if (kind == "ERR") {
      std::string message, fatal;
      header >> message >> fatal;
      if (auto text = bytes_of_hex(message)) {
        if (fatal == "fatal") end();
        return answer_of(PageImageAnswer::Kind::failed, string_from_utf8_lossy(*text));
      }
    }
    end();
    return answer_of(PageImageAnswer::Kind::failed, "unreadable answer from the page helper");
  }

  RunningProcess process_;
  std::string identity_;
  std::string errors_;
  bool errors_open_ = true;
};

// Helpers that may run in a lane at once. Pages in view are drawn at the
// window's own priority by half the cores at most, so the window keeps the
// other half for its answers; pages drawn ahead yield and may use every core.
size_t lane_helpers(PageLane lane) {
  unsigned cores = page_helper_slots();
  return lane == PageLane::in_view ? std::max(1u, cores / 2) : cores;
}

// The queues of pages, one per lane, and the threads that each own one
// helper of a lane, started as work comes and ending when idle for a while.
class PagePool {
 public:
  void submit(const std::vector<std::shared_ptr<PageJob>>& jobs) {
    std::lock_guard lock(mutex_);
    for (const auto& job : jobs) lane(job->lane).queue.push_back(job);
    for (PageLane each : {PageLane::in_view, PageLane::ahead}) grow(each);
    work_.notify_all();
  }

  // Waits until every job is answered, or `stop` is requested: then the
  // pages not yet taken leave the queue, and every job without an answer
  // is answered as cancelled.
  std::vector<PageImageAnswer> await(const std::vector<std::shared_ptr<PageJob>>& jobs, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    auto all_answered = [&] {
      return std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job->answer.has_value(); });
    };
    answered_.wait(lock, stop, all_answered);
    if (!all_answered())
      for (auto& each : lanes_)
        std::erase_if(each.queue, [&](const auto& job) { return std::find(jobs.begin(), jobs.end(), job) != jobs.end(); });
    std::vector<PageImageAnswer> answers;
    for (const auto& job : jobs) {
      PageImageAnswer answer = job->answer ? std::move(*job->answer) : answer_of(PageImageAnswer::Kind::cancelled);
      answer.page = job->page;
      answers.push_back(std::move(answer));
    }
    return answers;
  }

  void end_idle() {
    std::unique_lock lock(mutex_);
    ++idle_end_requests_;
    work_.notify_all();
    answered_.wait(lock, [&] {
      return std::all_of(std::begin(lanes_), std::end(lanes_), [](const Lane& each) { return each.idle.empty(); }) &&
             ending_ == 0;
    });
  }

 private:
  struct Lane {
    std::deque<std::shared_ptr<PageJob>> queue;
    size_t owners = 0;
    size_t starting = 0;  // owners whose helper has not answered a page yet
    // The file each idle owner's helper drew last ("" for none), one entry each.
    std::multiset<std::string> idle;
  };

  Lane& lane(PageLane which) { return lanes_[which == PageLane::in_view ? 0 : 1]; }

  // One more helper when pages wait and none is starting in the lane:
  // helpers started all at once would each open the document while sharing
  // the cores, and the first would be slower for it; one at a time, those
  // that run already keep drawing meanwhile.
  void grow(PageLane which) {
    Lane& state = lane(which);
    size_t waiting = state.queue.size() > state.idle.size() ? state.queue.size() - state.idle.size() : 0;
    if (waiting == 0 || state.starting > 0 || state.owners >= lane_helpers(which)) return;
    try {
      std::thread([this, which] { own_helper(which); }).detach();
      ++state.owners;
      ++state.starting;
    } catch (const std::system_error& error) {
      if (state.owners > 0) return;
      // No thread to draw anything: every page says why.
      for (const auto& job : state.queue) job->answer = answer_of(PageImageAnswer::Kind::failed, error.what());
      state.queue.clear();
      answered_.notify_all();
    }
  }

  // Whether the owner of a helper that drew `file` last takes the next page
  // of the lane: a helper that has the page's document open goes first.
  bool takes_next(const Lane& state, const std::string& file) const {
    if (state.queue.empty()) return false;
    const std::string& wanted = state.queue.front()->file_path;
    return file == wanted || state.idle.count(wanted) == 0;
  }

  void own_helper(PageLane which) {
    // A helper that died leaves its input pipe without a reader: a write
    // then fails with EPIPE instead of ending the program.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    PageHelper helper;
    std::string file;  // what the helper drew last
    Lane& state = lane(which);
    std::unique_lock lock(mutex_);
    bool started = false;
    auto done_starting = [&] {
      if (started) return;
      started = true;
      --state.starting;
      grow(which);
    };
    for (;;) {
      // Nothing left for this one: it no longer holds back another's start.
      if (state.queue.empty()) done_starting();
      auto idle_entry = state.idle.insert(file);
      auto asked_to_end = idle_end_requests_;
      bool woken = work_.wait_for(lock, kIdleHelperLife,
                                  [&] { return takes_next(state, file) || idle_end_requests_ != asked_to_end; });
      state.idle.erase(idle_entry);
      if (!woken || !takes_next(state, file)) break;
      auto job = state.queue.front();
      state.queue.pop_front();
      lock.unlock();
      PageImageAnswer answer = answer_of(PageImageAnswer::Kind::cancelled);
      if (!job->stop.stop_requested() && slots().acquire(job->stop, which == PageLane::in_view)) {
        answer = helper.serve(*job);
        file = job->file_path;
        slots().release();
      }
      timespec none{0, 0};
      while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {
      }
      lock.lock();
      job->answer = std::move(answer);
      answered_.notify_all();
      done_starting();
      // A helper ended (killed over a page no longer wanted or over the time
      // limit, or failed) is not started again here: the next start waits
      // its turn, one at a time, like any other.
      if (started && !helper.running()) break;
    }
    --state.owners;
    done_starting();
    grow(which);
    ++ending_;
    lock.unlock();
    helper.end();
    lock.lock();
    --ending_;
    answered_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable_any work_;
  std::condition_variable_any answered_;
  Lane lanes_[2];
  size_t ending_ = 0;
  std::uint64_t idle_end_requests_ = 0;
};

// Never destroyed: its threads may outlive the program's static objects.
PagePool& page_pool() {
  static auto* pool = new PagePool;
  return *pool;
}

}  // namespace

std::vector<PageImageAnswer> draw_page_images(const Settings& settings, const std::string& file_path,
                                              std::uint32_t width, const std::vector<std::uint32_t>& pages,
                                              PageLane lane, std::stop_token stop) {
  std::string script = page_script_text(settings, "shared/page_server.py");
  if (lane == PageLane::ahead) script = std::string(kYieldToTheWindow) + script;
  std::vector<std::shared_ptr<PageJob>> jobs;
  for (auto page : pages) {
    auto job = std::make_shared<PageJob>();
    job->settings = settings;
    job->script = script;
    job->file_path = file_path;
    job->page = page;
    job->width = width;
    job->lane = lane;
    job->stop = stop;
    jobs.push_back(std::move(job));
  }
  page_pool().submit(jobs);
  return page_pool().await(jobs, stop);
}

void end_idle_page_helpers() { page_pool().end_idle(); }

unsigned page_helper_slots() { return std::max(1u, std::thread::hardware_concurrency()); }

Result<ProcessResult> run_page_workers_script(const std::string& python, const std::string& script,
                                              unsigned workers,
                                              const std::function<std::vector<std::string>(unsigned)>& args_for,
                                              std::stop_token stop) {
  const unsigned granted = slots().acquire_up_to(workers, stop);
  if (granted == 0) {
    ProcessResult never_started;
    never_started.stopped = true;
    return never_started;
  }
  auto run = run_python_script(python, script, args_for(granted), std::nullopt, stop);
  slots().release(granted);
  return run;
}

}  // namespace zarvo
