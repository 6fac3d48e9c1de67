#include "lib/fs_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

constexpr size_t kSuffixLength = 12;
constexpr std::string_view kPrivatePrefix = ".zarvo-";
constexpr size_t kPrivateSuffixLength = 8;

std::string random_suffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char raw[kSuffixLength];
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

bool is_suffix_text(std::string_view text, size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Whether a folder, open without following a link, is one this program made
// and no running program holds: ours alone (mode 0700, this user's) and not
// locked. A program holds each of its folders locked for as long as it
// lives (flock, released by the system however the program ends), so the
// lock taken here also keeps a new run from taking the folder while it is
// cleared.
bool is_abandoned_folder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
    return false;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Whether the entry `name` of the folder `parent` is the folder open as `fd`.
bool entry_is(int parent, const char* name, int fd) {
  struct stat here {}, there {};
  return ::fstat(fd, &here) == 0 && ::fstatat(parent, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         here.st_dev == there.st_dev && here.st_ino == there.st_ino;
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

// Empties a private folder through its descriptor (only what lies directly
// in it: no helper makes folders there, and a folder someone swapped in is
// not ours to empty), then removes its entry if that is still this folder.
void remove_private_folder(int parent, const char* name, int fd) {
  for (const auto& entry : entry_names(fd).value_or(std::vector<std::string>{})) ::unlinkat(fd, entry.c_str(), 0);
  if (entry_is(parent, name, fd)) ::unlinkat(parent, name, AT_REMOVEDIR);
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

  void remove() const {
    remove_private_folder(parent, name.c_str(), fd);
  }
};

namespace {

// Inside a private folder while its files move out: for each file, the
// identity of the new file, whether an old file stood at its name, and the
// name. A program ended in the middle of the move leaves it for the next
// run, which then knows which files to put back.
constexpr const char* kMoveJournal = ".zarvo-moving";

struct JournalEntry {
  dev_t dev = 0;
  ino_t ino = 0;
  bool had_old = false;
  std::string name;
};

// One entry: "DEV INO HAD_OLD NAME\0" (a name may hold any byte but "/" and NUL).
std::string journal_text(const std::vector<JournalEntry>& entries) {
  std::string text;
  for (const auto& entry : entries)
    text += std::to_string(entry.dev) + ' ' + std::to_string(entry.ino) + ' ' + (entry.had_old ? '1' : '0') + ' ' +
            entry.name + '\0';
  return text;
}

std::vector<JournalEntry> parse_journal(std::string_view text) {
  std::vector<JournalEntry> entries;
  while (!text.empty()) {
    size_t end = text.find('\0');
    if (end == std::string_view::npos) break;  // cut short: the rest was never moved
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    JournalEntry entry;
    unsigned long long dev = 0, ino = 0;
    int had_old = 0, used = 0;
    std::string head(line.substr(0, std::min<size_t>(line.size(), 64)));
    if (std::sscanf(head.c_str(), "%llu %llu %d %n", &dev, &ino, &had_old, &used) != 3 || used <= 0) break;
    entry.dev = static_cast<dev_t>(dev);
    entry.ino = static_cast<ino_t>(ino);
    entry.had_old = had_old == 1;
    entry.name = std::string(line.substr(static_cast<size_t>(used)));
    if (entry.name.empty() || entry.name.find('/') != std::string::npos) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Undoes the part of an interrupted move that happened: each new file that
// reached the outer folder gives its place back to the old file it swapped
// out, or goes when no old file stood there. A plain rename (on a file
// system without swaps) destroyed the old file: its new one stays.
void put_back_old_files(int parent, int fd) {
  std::string text;
  {
    Fd journal{::openat(fd, kMoveJournal, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (journal.fd < 0) return;
    char chunk[65536];
    ssize_t n = 0;
    while ((n = ::read(journal.fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  }
  for (const auto& entry : parse_journal(text)) {
    const char* name = entry.name.c_str();
    struct stat outside {};
    if (::fstatat(parent, name, &outside, AT_SYMLINK_NOFOLLOW) != 0 || outside.st_dev != entry.dev ||
        outside.st_ino != entry.ino)
      continue;  // never moved: the new file is still inside, and goes with the folder
    struct stat inside {};
    if (::fstatat(fd, name, &inside, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(inside.st_mode))
      ::renameat2(fd, name, parent, name, RENAME_EXCHANGE);
    else if (!entry.had_old)
      ::unlinkat(parent, name, 0);
  }
}

bool is_private_folder_name(std::string_view name) {
  return name.substr(0, kPrivatePrefix.size()) == kPrivatePrefix &&
         is_suffix_text(name.substr(kPrivatePrefix.size()), kPrivateSuffixLength);
}

// Clears the private folders in a folder that a program ended without
// removing (killed, or the machine went down): first the old files of an
// interrupted move go back, then the folder goes with what it holds. The
// folders of running programs are theirs, and other users' are left alone.
void remove_abandoned_private_folders(int parent) {
  Fd listing{::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (listing.fd < 0) return;  // a folder one may write to but not list
  for (const auto& name : entry_names(listing.fd).value_or(std::vector<std::string>{})) {
    if (!is_private_folder_name(name)) continue;
    Fd folder{::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0 || !is_abandoned_folder(folder.fd) || !entry_is(parent, name.c_str(), folder.fd)) continue;
    put_back_old_files(parent, folder.fd);
    remove_private_folder(parent, name.c_str(), folder.fd);
  }
}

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
  remove_abandoned_private_folders(parent.fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Short, so that any name that fits the folder fits inside it too.
    std::string name = std::string(kPrivatePrefix) + random_suffix().substr(0, kPrivateSuffixLength);
    if (::mkdirat(parent.fd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return R::failure(os_error_text(errno));
    }
    // Between making it and opening it, another user may have renamed it
    // and put something else there: open it without following a link and
    // check it is still the fresh folder we made.
    int fd = ::openat(parent.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked for the program's life, so no later run takes it for abandoned;
    // a run clearing it in the moment before the lock has removed it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !entry_is(parent.fd, name.c_str(), fd) ||
        !is_fresh_private_folder(fd) || ::fchmod(fd, 0700) != 0) {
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
// `entry` gets what the move's journal keeps of it.
Status prepare_to_move(int fd, int parent, const std::string& name, bool flush, JournalEntry& entry) {
  Fd file{::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return Status::failure(os_error_text(errno));
  struct stat mine {};
  if (::fstat(file.fd, &mine) != 0) return Status::failure(os_error_text(errno));
  if (!S_ISREG(mine.st_mode) || mine.st_uid != ::geteuid()) return Status::failure(os_error_text(EINVAL));
  entry = {mine.st_dev, mine.st_ino, false, name};
  struct stat existing {};
  if (::fstatat(parent, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    entry.had_old = true;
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
  std::vector<JournalEntry> journal(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    if (auto ready = prepare_to_move(fd, parent, names[i], flush && !flushed_at_once, journal[i]); !ready) {
      if (failed) *failed = i;
      return ready;
    }
  // Written before the first rename (the system keeps it should the program
  // be killed; a machine going down may lose the moves as well), and gone
  // once every name is settled either way.
  {
    Fd file{::openat(fd, kMoveJournal, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) return Status::failure(os_error_text(errno));
    if (auto written = write_all(file.fd, journal_text(journal)); !written) {
      ::unlinkat(fd, kMoveJournal, 0);
      return written;
    }
  }
  struct JournalGone {
    int fd;
    ~JournalGone() { ::unlinkat(fd, kMoveJournal, 0); }
  } journal_gone{fd};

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

namespace {

// The names of the tools' temporary folders: "zarvo-", lower-case letters
// and "-" ("thumbs-", "browser-"), then the random part.
bool is_temp_folder_name(std::string_view name) {
  constexpr std::string_view start = "zarvo-";
  if (name.substr(0, start.size()) != start || name.size() < start.size() + 2 + kSuffixLength) return false;
  std::string_view middle = name.substr(start.size(), name.size() - start.size() - kSuffixLength);
  return middle.back() == '-' &&
         std::all_of(middle.begin(), middle.end() - 1, [](char c) { return c >= 'a' && c <= 'z'; }) &&
         is_suffix_text(name.substr(name.size() - kSuffixLength), kSuffixLength);
}

}  // namespace

Result<TempDir> TempDir::create(const std::string& prefix) {
  const std::string folder = temp_root();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string path = folder + "/" + prefix + random_suffix();
    leftovers::add_temp_path(path);  // before it exists: an ending program removes it
    if (::mkdir(path.c_str(), 0700) == 0) {
      // Locked for the program's life; a run clearing abandoned folders in
      // the moment before the lock has removed it: another name then.
      int lock = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat held {}, named {};
      if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && ::fstat(lock, &held) == 0 &&
          ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        return TempDir(path, lock);
      if (lock >= 0) ::close(lock);
      leftovers::drop_temp_path(path);
      continue;
    }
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
  if (lock_ >= 0) ::close(lock_);
}

void TempDir::remove_abandoned() {
  const std::string folder = temp_root();
  Fd root{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (root.fd < 0) return;
  for (const auto& name : entry_names(root.fd).value_or(std::vector<std::string>{})) {
    if (!is_temp_folder_name(name)) continue;
    Fd held{::openat(root.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (held.fd < 0 || !is_abandoned_folder(held.fd) || !entry_is(root.fd, name.c_str(), held.fd)) continue;
    // In a temporary folder (sticky) only this user can rename or replace
    // this user's entry, and nobody else can put anything inside a folder of
    // mode 0700: the path goes on naming what was checked.
    std::error_code ignored;
    std::filesystem::remove_all(folder + "/" + name, ignored);
  }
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
