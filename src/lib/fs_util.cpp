#include "lib/fs_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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

namespace {

// The names in a folder held by descriptor (without "." and ".."); nothing
// when it cannot be listed.
std::optional<std::vector<std::string>> entry_names(int fd) {
  int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) ::close(listing);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(entries);
  return names;
}

}  // namespace

struct PrivateDir::Held {
  int parent = -1;  // the outer folder
  int fd = -1;      // this folder
  std::string name;
  std::string proc_path;  // "/proc/PID/fd/FD"

  ~Held() {
    remove();
    leftovers::drop_removal(this);
    ::close(fd);
    ::close(parent);
  }

  // Empties the folder through its descriptor (only what lies directly in
  // it: no helper makes folders here, and a folder someone swapped in is
  // not ours to empty), then removes its entry if that is still this folder.
  void remove() const {
    for (const auto& entry : entry_names(fd).value_or(std::vector<std::string>{})) ::unlinkat(fd, entry.c_str(), 0);
    struct stat here {}, there {};
    if (::fstat(fd, &here) == 0 && ::fstatat(parent, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        here.st_dev == there.st_dev && here.st_ino == there.st_ino)
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
};

namespace {

// A folder we made is ours only if it still is what we made: an empty folder
// of this user. Anything else was put in its place. (Its mode is set again
// afterwards: an unusual umask may have narrowed it.)
bool is_fresh_private_folder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  auto entries = entry_names(fd);
  return entries && entries->empty();
}

}  // namespace

Result<PrivateDir> PrivateDir::create_in(const std::string& folder) {
  using R = Result<PrivateDir>;
  // O_PATH: a folder the user may write to but not list serves as well.
  Fd parent{::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (parent.fd < 0) return R::failure(os_error_text(errno));
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Short, so that any name that fits the folder fits inside it too.
    std::string name = ".zarvo-" + random_suffix().substr(0, 8);
    if (::mkdirat(parent.fd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return R::failure(os_error_text(errno));
    }
    // Between making it and opening it, another user may have renamed it
    // and put something else there: open it without following a link and
    // check it is still the fresh folder we made.
    int fd = ::openat(parent.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (!is_fresh_private_folder(fd) || ::fchmod(fd, 0700) != 0) {
      ::close(fd);
      continue;
    }
    auto held = std::make_unique<Held>();
    held->parent = parent.fd;
    parent.fd = -1;
    held->fd = fd;
    held->name = std::move(name);
    held->proc_path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    const Held* removable = held.get();
    leftovers::add_removal(removable, [removable] { removable->remove(); });
    return PrivateDir(std::move(held));
  }
  return R::failure(os_error_text(EEXIST));
}

PrivateDir::PrivateDir(std::unique_ptr<Held> held) : held_(std::move(held)) {}
PrivateDir::PrivateDir(PrivateDir&& other) noexcept = default;
PrivateDir::~PrivateDir() = default;

std::string PrivateDir::path(std::string_view name) const { return held_->proc_path + "/" + std::string(name); }

Result<int> PrivateDir::create_file(const std::string& name, mode_t mode) const {
  int fd = ::openat(held_->fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Result<int>::failure(os_error_text(errno));
  return fd;
}

std::uint64_t PrivateDir::file_size(const std::string& name) const {
  struct stat st {};
  if (::fstatat(held_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {

// Gets a file of this folder ready to replace `name` in the outer folder:
// a regular file of this user, with the permissions of a file it replaces,
// its data on the disk when asked. Fails for a folder standing at `name`.
Status prepare_to_move(int fd, int parent, const std::string& name, bool flush) {
  Fd file{::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return Status::failure(os_error_text(errno));
  struct stat mine {};
  if (::fstat(file.fd, &mine) != 0) return Status::failure(os_error_text(errno));
  if (!S_ISREG(mine.st_mode) || mine.st_uid != ::geteuid()) return Status::failure(os_error_text(EINVAL));
  struct stat existing {};
  if (::fstatat(parent, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) return Status::failure(os_error_text(EISDIR));
    if (S_ISREG(existing.st_mode) && (existing.st_mode & 07777) != (mine.st_mode & 07777))
      (void)::fchmod(file.fd, existing.st_mode & 07777);
  }
  if (flush && ::fsync(file.fd) != 0) return Status::failure(os_error_text(errno));
  return success();
}

}  // namespace

Status PrivateDir::move_out(const std::vector<std::string>& names, bool flush, size_t* failed) {
  const int fd = held_->fd, parent = held_->parent;
  auto fail_at = [&](size_t index, int error) {
    if (failed) *failed = index;
    return Status::failure(os_error_text(error));
  };
  // Flushing the whole file system once is much cheaper than a flush per
  // file for many files; without it each file is flushed on its own.
  const bool flushed_at_once = flush && names.size() > 1 && ::syncfs(fd) == 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (auto ready = prepare_to_move(fd, parent, names[i], flush && !flushed_at_once); !ready) {
      if (failed) *failed = i;
      return ready;
    }

  // An ending program waits until every name is settled.
  auto uninterrupted = leftovers::hold_off_clean_up();
  // A file already at a name is swapped with the new one (it lands here,
  // removed with this folder), so undoing means swapping back.
  enum class How { placed, swapped, replaced };
  std::vector<How> done;
  auto undo = [&] {
    for (size_t j = done.size(); j-- > 0;) {
      const char* name = names[j].c_str();
      if (done[j] == How::swapped) ::renameat2(fd, name, parent, name, RENAME_EXCHANGE);
      if (done[j] == How::placed) ::renameat(parent, name, fd, name);
    }
  };
  for (size_t i = 0; i < names.size(); ++i) {
    const char* name = names[i].c_str();
    if (::renameat2(fd, name, parent, name, RENAME_NOREPLACE) == 0) {
      done.push_back(How::placed);
      continue;
    }
    int error = errno;
    if (error == EEXIST) {
      if (::renameat2(fd, name, parent, name, RENAME_EXCHANGE) == 0) {
        // A folder that appeared meanwhile goes back: it is not ours to remove.
        struct stat swapped_out {};
        if (::fstatat(fd, name, &swapped_out, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(swapped_out.st_mode)) {
          ::renameat2(fd, name, parent, name, RENAME_EXCHANGE);
          undo();
          return fail_at(i, EISDIR);
        }
        done.push_back(How::swapped);
        continue;
      }
      error = errno;
    }
    // A file system without these renames gets a plain one, which cannot be
    // undone.
    if ((error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) && ::renameat(fd, name, parent, name) == 0) {
      done.push_back(How::replaced);
      continue;
    }
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) error = errno;
    undo();
    return fail_at(i, error);
  }
  return success();
}

Result<OutputFile> OutputFile::beside(const std::string& final_path) {
  using R = Result<OutputFile>;
  std::filesystem::path target(final_path);
  std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return R::failure(os_error_text(EISDIR));
  auto dir = PrivateDir::create_in(target.parent_path().string());
  if (!dir) return R::failure(dir.error());
  auto file = dir->create_file(name);  // 0666, narrowed by the user's umask
  if (!file) return R::failure(file.error());
  ::close(*file);
  return OutputFile(std::move(dir.value()), std::move(name), final_path);
}

Result<TempDir> TempDir::create(const std::string& prefix) {
  const std::string folder = temp_root();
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
