#include "lib/leftovers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace zarvo::leftovers {
namespace {

struct Registry {
  std::mutex lock;
  std::map<const void*, std::function<void()>> removals;
  std::map<pid_t, bool> helpers;  // pid -> has a process group of its own
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed: used until the very end
  return *instance;
}

int signal_pipe[2] = {-1, -1};

// Only what is safe inside a signal handler: hand the signal's number to the
// clean-up thread.
void on_termination_signal(int signal_number) {
  int saved = errno;
  unsigned char number = static_cast<unsigned char>(signal_number);
  // Nothing to do if the pipe is full: a signal is already on its way.
  if (::write(signal_pipe[1], &number, 1) < 0) {
  }
  errno = saved;
}

void end_by_signal(int signal_number) {
  clean_up_before_exit();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  // Sent to this very thread, the signal takes effect before raise returns.
  ::raise(signal_number);
  _exit(128 + signal_number);  // only if the signal did not end the program
}

}  // namespace

void add_removal(const void* owner, std::function<void()> removal) {
  std::lock_guard guard(registry().lock);
  registry().removals[owner] = std::move(removal);
}

void add_removal(const std::unique_lock<std::mutex>& held, const void* owner, std::function<void()> removal) {
  if (held.mutex() == &registry().lock && held.owns_lock()) registry().removals[owner] = std::move(removal);
}

void drop_removal(const void* owner) {
  std::lock_guard guard(registry().lock);
  registry().removals.erase(owner);
}

std::unique_lock<std::mutex> hold_off_clean_up() { return std::unique_lock(registry().lock); }

Result<pid_t> start_helper(const std::function<Result<pid_t>()>& start, bool own_group) {
  std::lock_guard guard(registry().lock);
  auto started = start();
  if (started) registry().helpers[*started] = own_group;
  return started;
}

void drop_helper(pid_t pid) {
  std::lock_guard guard(registry().lock);
  registry().helpers.erase(pid);
}

namespace {

// With the registry locked.
void clean_up_locked() {
  for (const auto& [pid, own_group] : registry().helpers) ::kill(own_group ? -pid : pid, SIGKILL);
  // A helper still alive could write another file after the removal below.
  // Waiting without reaping leaves the reaping to the thread that started it;
  // a helper stuck in the kernel (a hung network disk) is not waited for
  // longer than a moment.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (const auto& [pid, own_group] : registry().helpers) {
    while (std::chrono::steady_clock::now() < deadline) {
      siginfo_t info{};
      int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
      if ((waited == 0 && info.si_pid == pid) || (waited != 0 && errno != EINTR)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  for (const auto& [owner, removal] : registry().removals) removal();
  registry().removals.clear();
}

}  // namespace

void clean_up() {
  std::lock_guard guard(registry().lock);
  clean_up_locked();
}

void clean_up_before_exit() {
  registry().lock.lock();  // never released: the program ends holding it
  clean_up_locked();
}

void clean_up_on_termination_signals() {
  if (signal_pipe[0] >= 0 || ::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
  std::thread([] {
    unsigned char number = 0;
    while (true) {
      ssize_t got = ::read(signal_pipe[0], &number, 1);
      if (got == 1) end_by_signal(number);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

}  // namespace zarvo::leftovers
