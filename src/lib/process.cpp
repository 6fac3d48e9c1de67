#include "lib/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/fs_util.h"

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

}  // namespace

Result<ProcessResult> run_process(const ProcessSpec& request) {
  using R = Result<ProcessResult>;
  if (has_nul(request.program)) return R::failure("nul byte found in provided data");
  for (const auto& a : request.args)
    if (has_nul(a)) return R::failure("nul byte found in provided data");
  for (const auto& [name, value] : request.env)
    if (has_nul(name) || has_nul(value)) return R::failure("nul byte found in provided data");

  std::vector<std::string> argv_strings{request.program};
  argv_strings.insert(argv_strings.end(), request.args.begin(), request.args.end());
  std::vector<std::string> env_strings = child_environment(request);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  Pipe out, err, in;
  if (!out.open() || !err.open() || (request.input && !in.open())) return R::failure(os_error_text(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (request.input)
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // Whatever other threads opened without close-on-exec stays out of the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  if (request.time_limit) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  bool search = request.program.find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data())
                  : posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return R::failure(os_error_text(rc));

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
    pollfd fds[3];
    int n = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (out.read >= 0) fds[out_index = n++] = {out.read, POLLIN, 0};
    if (err.read >= 0) fds[err_index = n++] = {err.read, POLLIN, 0};
    if (in.write >= 0) fds[in_index = n++] = {in.write, POLLOUT, 0};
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

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return R::failure(os_error_text(errno));
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace zarvo
