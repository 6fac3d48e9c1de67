#include "lib/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lib/fs_util.h"
#include "lib/leftovers.h"

extern char** environ;

namespace zarvo {
namespace {

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

struct Pipe {
  int read = -1, write = -1;
  ~Pipe() { close_both(); }
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void close_both() {
    close_fd(read);
    close_fd(write);
  }
};

std::vector<std::string> child_environment(const ProcessSpec& request) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    bool overridden = false;
    for (const auto& [name, value] : request.env)
      if (entry.compare(0, name.size() + 1, name + "=") == 0) overridden = true;
    if (!overridden) env.push_back(std::move(entry));
  }
  for (const auto& [name, value] : request.env) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The program file for a name: a path as given, a bare name looked up in
// the folders of PATH as a shell would. The error is the system's text.
Result<std::string> program_file(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  int error = ENOENT;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      error = EACCES;
    }
    start = end + 1;
  }
  return Result<std::string>::failure(os_error_text(error));
}

// A bytes-only file in memory, positioned at its start.
Result<int> memory_file_with(const std::string& bytes) {
  int fd = ::memfd_create("zarvo-helper-data", MFD_CLOEXEC);
  if (fd < 0) return Result<int>::failure(os_error_text(errno));
  auto written = write_all(fd, bytes);
  if (!written || ::lseek(fd, 0, SEEK_SET) != 0) {
    std::string error = written ? os_error_text(errno) : written.error();
    ::close(fd);
    return Result<int>::failure(error);
  }
  return fd;
}

// Everything the child needs, prepared before it starts: between its start
// and the program it runs, the child may only make system calls.
struct ChildPlan {
  const char* file = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int descriptors[4] = {-1, -1, -1, -1};  // for 0, 1, 2 and 3 (-1: none)
  const char* null_device = "/dev/null";
  bool own_group = false;
  pid_t parent = 0;
  int exec_error = 0;  // written by the child when the program did not start
};

// Runs in the child, which shares this program's memory until it starts the
// program (the parent thread waits meanwhile).
int start_child(void* plan_pointer) {
  auto* plan = static_cast<ChildPlan*>(plan_pointer);
  auto fail = [plan](int error) {
    plan->exec_error = error;
    _exit(127);
  };
  // Ends with this program, also when it is killed; a parent already gone
  // before this took effect ends the child at once.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  if (::getppid() != plan->parent) _exit(127);
  // No handler of this program may run in the child; then the signals the
  // parent blocked around the start are let through again.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) != 0) continue;
    bool handled = (current.sa_flags & SA_SIGINFO) || (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (handled || number == SIGPIPE) ::sigaction(number, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan->own_group && ::setpgid(0, 0) != 0) fail(errno);

  // Move the sources out of the way first, so no dup2 below overwrites a
  // source that happens to sit on a target number.
  int moved[4];
  for (int target = 0; target < 4; ++target) {
    int source = plan->descriptors[target];
    if (source < 0 && target == 0 && (source = ::open(plan->null_device, O_RDONLY | O_CLOEXEC)) < 0) fail(errno);
    moved[target] = source < 0 ? -1 : ::fcntl(source, F_DUPFD_CLOEXEC, 10);
    if (source >= 0 && moved[target] < 0) fail(errno);
  }
  for (int target = 0; target < 4; ++target)
    if (moved[target] >= 0 && ::dup2(moved[target], target) < 0) fail(errno);
  // Whatever other threads opened without close-on-exec stays out of the child.
  ::closefrom(moved[3] >= 0 ? 4 : 3);
  ::execve(plan->file, plan->argv, plan->envp);
  fail(errno);
  return 127;
}

// Starts the child as posix_spawn does (sharing memory until the program
// runs, so a large program is not copied), with the death signal set.
Result<pid_t> start_process(ChildPlan& plan) {
  constexpr size_t kChildStack = 64 * 1024;
  void* stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return Result<pid_t>::failure(os_error_text(errno));
  plan.parent = ::getpid();
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t pid = ::clone(start_child, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, kChildStack);
  if (pid < 0) return Result<pid_t>::failure(os_error_text(clone_error));
  if (plan.exec_error != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return Result<pid_t>::failure(os_error_text(plan.exec_error));
  }
  return pid;
}

// Waits for the child to end, then takes it off the helper list before
// reaping it (a listed number always names this child).
using ChildEnd = ProcessEnd;

Result<ChildEnd> wait_for_child(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) break;
  }
  leftovers::drop_helper(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Result<ChildEnd>::failure(os_error_text(errno));
  }
  if (WIFEXITED(status)) return ChildEnd{WEXITSTATUS(status), 0};
  return ChildEnd{128 + WTERMSIG(status), WTERMSIG(status)};
}

}  // namespace

// "Chương trình python3 đã dừng đột ngột: tín hiệu SIGSEGV (11, Segmentation fault)."
std::string signal_end_note(const std::string& program, int signal_number) {
  const char* abbreviation = ::sigabbrev_np(signal_number);
  std::string name = abbreviation ? std::string("SIG") + abbreviation : "?";
  const char* description = ::sigdescr_np(signal_number);
  std::string details = std::to_string(signal_number);
  if (description) details += std::string(", ") + description;
  std::string base = program.substr(program.rfind('/') + 1);
  return "Chương trình " + base + " đã dừng đột ngột: tín hiệu " + name + " (" + details + ").\n";
}

namespace {

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the
// whole program. Keep it blocked on this thread while feeding the child and
// discard one that became pending.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SigpipeGuard() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    timespec zero{0, 0};
    while (sigtimedwait(&set, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
};

// An event that wakes the output loop when another thread asks the run to
// stop. The callback only writes to the event: the loop alone kills the
// child, while its number still surely names it.
class StopSignal {
 public:
  explicit StopSignal(const std::stop_token& stop) {
    if (!stop.stop_possible()) return;
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ >= 0) callback_.emplace(stop, Notify{fd_});
  }
  ~StopSignal() {
    callback_.reset();  // no callback may write after the close
    if (fd_ >= 0) ::close(fd_);
  }
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  int fd() const { return fd_; }

 private:
  struct Notify {
    int fd;
    void operator()() const {
      std::uint64_t one = 1;
      // A full counter already wakes the reader.
      if (::write(fd, &one, sizeof one) < 0) {
      }
    }
  };
  int fd_ = -1;
  std::optional<std::stop_callback<Notify>> callback_;
};

// What exec takes for a request: the program's file, its arguments and its
// environment. A value holding a NUL byte is refused, as exec would silently
// cut it short there.
struct ExecStrings {
  std::string file;
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

Result<ExecStrings> exec_strings(const ProcessSpec& request) {
  using R = Result<ExecStrings>;
  if (has_nul(request.program)) return R::failure("nul byte found in provided data");
  for (const auto& a : request.args)
    if (has_nul(a)) return R::failure("nul byte found in provided data");
  for (const auto& [name, value] : request.env)
    if (has_nul(name) || has_nul(value)) return R::failure("nul byte found in provided data");
  ExecStrings exec;
  exec.argv.push_back(request.program);
  exec.argv.insert(exec.argv.end(), request.args.begin(), request.args.end());
  exec.env = child_environment(request);
  auto file = program_file(request.program);
  if (!file) return R::failure(file.error());
  exec.file = *file;
  return exec;
}

}  // namespace

Result<ProcessResult> run_process(const ProcessSpec& request) {
  using R = Result<ProcessResult>;
  auto exec = exec_strings(request);
  if (!exec) return R::failure(exec.error());
  std::vector<char*> argv = pointers(exec->argv);
  std::vector<char*> envp = pointers(exec->env);
  if (request.stop.stop_requested()) {
    ProcessResult never_started;
    never_started.stopped = true;
    never_started.exit_code = 128 + SIGKILL;
    return never_started;
  }
  StopSignal stop_signal(request.stop);
  if (request.stop.stop_possible() && stop_signal.fd() < 0) return R::failure(os_error_text(errno));

  Pipe out, err, in;
  if (!out.open() || !err.open() || (request.input && !in.open())) return R::failure(os_error_text(errno));
  int memory_fd = -1;
  if (request.memory_file) {
    auto made = memory_file_with(*request.memory_file);
    if (!made) return R::failure(made.error());
    memory_fd = *made;
  }

  ChildPlan plan;
  plan.file = exec->file.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.descriptors[0] = request.input ? in.read : -1;
  plan.descriptors[1] = out.write;
  plan.descriptors[2] = err.write;
  plan.descriptors[3] = memory_fd;
  plan.own_group = request.time_limit.has_value() || request.stop.stop_possible();
  auto started = leftovers::start_helper([&] { return start_process(plan); }, plan.own_group);
  if (memory_fd >= 0) ::close(memory_fd);
  if (!started) return R::failure(started.error());
  const pid_t pid = *started;

  Pipe::close_fd(out.write);
  Pipe::close_fd(err.write);
  Pipe::close_fd(in.read);
  if (in.write >= 0) ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);

  ProcessResult result;
  SigpipeGuard sigpipe_guard;
  size_t input_written = 0;
  const std::string empty_input;
  const std::string& input = request.input ? *request.input : empty_input;
  if (in.write >= 0 && input.empty()) Pipe::close_fd(in.write);
  auto deadline = request.time_limit ? std::chrono::steady_clock::now() + *request.time_limit
                                  : std::chrono::steady_clock::time_point::max();

  while (out.read >= 0 || err.read >= 0) {
    if (request.stop.stop_requested()) {
      ::kill(-pid, SIGKILL);
      result.stopped = true;
      break;
    }
    pollfd fds[4];
    int n = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (out.read >= 0) fds[out_index = n++] = {out.read, POLLIN, 0};
    if (err.read >= 0) fds[err_index = n++] = {err.read, POLLIN, 0};
    if (in.write >= 0) fds[in_index = n++] = {in.write, POLLOUT, 0};
    if (stop_signal.fd() >= 0) fds[n++] = {stop_signal.fd(), POLLIN, 0};
    int wait_ms = -1;
    if (request.time_limit) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(-pid, SIGKILL);
        result.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 60'000));
    }
    int ready = ::poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    auto drain = [&](int index, Pipe& pipe, std::string& sink) {
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      char buffer[65536];
      ssize_t got = ::read(pipe.read, buffer, sizeof buffer);
      if (got > 0)
        sink.append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        Pipe::close_fd(pipe.read);
    };
    drain(out_index, out, result.out);
    drain(err_index, err, result.err);
    if (in_index >= 0 && (fds[in_index].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = ::write(in.write, input.data() + input_written, input.size() - input_written);
      if (put > 0) input_written += static_cast<size_t>(put);
      bool finished = input_written == input.size();
      bool broken = put < 0 && errno != EAGAIN && errno != EINTR;
      if (finished || broken) Pipe::close_fd(in.write);
    }
  }
  out.close_both();
  err.close_both();
  in.close_both();

  auto ended = wait_for_child(pid);
  if (!ended) return R::failure(ended.error());
  result.exit_code = ended->exit_code;
  result.signal = ended->signal;
  if (result.signal != 0) result.err.insert(0, signal_end_note(request.program, result.signal));
  return result;
}

Result<RunningProcess> start_running_process(const ProcessSpec& request) {
  using R = Result<RunningProcess>;
  auto exec = exec_strings(request);
  if (!exec) return R::failure(exec.error());
  std::vector<char*> argv = pointers(exec->argv);
  std::vector<char*> envp = pointers(exec->env);

  Pipe in, out, err;
  if (!in.open() || !out.open() || !err.open()) return R::failure(os_error_text(errno));
  ChildPlan plan;
  plan.file = exec->file.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.descriptors[0] = in.read;
  plan.descriptors[1] = out.write;
  plan.descriptors[2] = err.write;
  plan.own_group = true;
  auto started = leftovers::start_helper([&] { return start_process(plan); }, true);
  if (!started) return R::failure(started.error());
  RunningProcess child;
  child.pid = *started;
  std::swap(child.input, in.write);
  std::swap(child.output, out.read);
  std::swap(child.errors, err.read);
  return child;
}

ProcessEnd end_running_process(RunningProcess& child) {
  ProcessEnd end;
  if (child.pid <= 0) return end;
  // Still unreaped, the number names this child's group whatever it did.
  ::kill(-child.pid, SIGKILL);
  for (int* fd : {&child.input, &child.output, &child.errors}) Pipe::close_fd(*fd);
  if (auto ended = wait_for_child(child.pid)) end = *ended;
  child.pid = -1;
  return end;
}

}  // namespace zarvo
