#include "lib/fs_util.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "lib/format.h"
#include "lib/leftovers.h"

namespace zarvo {

std::string os_error_text(int error_number) {
  char buffer[256];
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

Result<struct stat> path_metadata(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Result<struct stat>::failure(os_error_text(errno));
  return st;
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string random_suffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char raw[12];
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string s;
  for (unsigned char c : raw) s += alphabet[c % (sizeof alphabet - 1)];
  return s;
}

std::string temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

Result<std::string> read_file(const std::string& path, std::optional<std::uint64_t> limit) {
  using R = Result<std::string>;
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) return R::failure(os_error_text(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return R::failure(os_error_text(errno));
  // A folder, a FIFO or a device is no file to read: a FIFO would block.
  if (S_ISDIR(st.st_mode)) return R::failure(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return R::failure(os_error_text(EINVAL));
  std::string bytes;
  const std::uint64_t cap = !limit || *limit == UINT64_MAX ? UINT64_MAX : *limit + 1;
  bytes.reserve(static_cast<size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), cap)));
  char chunk[65536];
  while (bytes.size() < cap) {
    size_t want = static_cast<size_t>(std::min<std::uint64_t>(sizeof chunk, cap - bytes.size()));
    ssize_t n = ::read(f.fd, chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return R::failure(os_error_text(errno));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

Status check_input_file(const std::string& path, std::string_view name) {
  auto metadata = path_metadata(path);
  if (!metadata) return Status::failure(format_message("{} không tồn tại: {}", {name, path}));
  // A folder fails at once where the tool reads it, with the tool's own
  // message; a FIFO or a device would keep a reader waiting forever (or
  // feed it without end).
  if (!S_ISREG(metadata->st_mode) && !S_ISDIR(metadata->st_mode))
    return Status::failure(format_message("{} không phải là file thông thường (FIFO hay thiết bị): {}", {name, path}));
  return success();
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::failure(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return success();
}

Status close_checked(int fd) {
  // Linux releases the descriptor even when close reports an error: never
  // retry it.
  if (::close(fd) != 0 && errno != EINTR) return Status::failure(os_error_text(errno));
  return success();
}

Result<OutputFile> OutputFile::beside(const std::string& final_path) {
  using R = Result<OutputFile>;
  std::filesystem::path target(final_path);
  std::string folder = target.parent_path().string();
  if (folder.empty()) folder = ".";
  mode_t mode = 0666;  // narrowed by the user's umask
  struct stat existing {};
  bool replaces = ::stat(final_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = folder + "/." + target.filename().string() + "." + random_suffix() + ".tmp";
    leftovers::add_temp_path(temp);  // before it exists: an ending program removes it
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      int error = errno;
      leftovers::drop_temp_path(temp);
      if (error == EEXIST) continue;
      return R::failure(os_error_text(error));
    }
    if (replaces) (void)::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);
    return OutputFile(std::move(temp), final_path);
  }
  return R::failure(os_error_text(EEXIST));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : temp_path_(std::move(other.temp_path_)), final_path_(std::move(other.final_path_)), done_(other.done_) {
  other.done_ = true;
}

OutputFile::~OutputFile() {
  if (done_ || temp_path_.empty()) return;
  ::unlink(temp_path_.c_str());
  leftovers::drop_temp_path(temp_path_);
}

std::uint64_t OutputFile::size() const {
  struct stat st {};
  return ::stat(temp_path_.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

Status OutputFile::commit() {
  // The data must be on the disk before the rename makes it the user's
  // file: a write the disk refuses late shows up here.
  int fd = ::open(temp_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::failure(os_error_text(errno));
  if (::fsync(fd) != 0) {
    Status failed = Status::failure(os_error_text(errno));
    ::close(fd);
    return failed;
  }
  if (auto closed = close_checked(fd); !closed) return closed;
  return commit_flushed();
}

Status OutputFile::commit_flushed() {
  if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) return Status::failure(os_error_text(errno));
  done_ = true;
  leftovers::drop_temp_path(temp_path_);
  return success();
}

Result<TempDir> TempDir::create(const std::string& prefix) { return create_in(temp_root(), prefix); }

Result<TempDir> TempDir::create_in(const std::string& folder, const std::string& prefix) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = folder + "/" + prefix + random_suffix();
    leftovers::add_temp_path(path);  // before it exists: an ending program removes it
    if (::mkdir(path.c_str(), 0700) == 0) return TempDir(path);
    int error = errno;
    leftovers::drop_temp_path(path);
    if (error != EEXIST) return Result<TempDir>::failure(os_error_text(error));
  }
  return Result<TempDir>::failure(os_error_text(EEXIST));
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  leftovers::drop_temp_path(path_);
}

Status write_private_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Status::failure(os_error_text(errno));
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    return written;
  }
  return close_checked(fd);
}

}  // namespace zarvo
