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
// How far a series of numbered names ("a (2).pdf", ...) is tried.
constexpr unsigned kMaxNumberedNames = 9999;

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

// Written into each folder this program makes, before anything else goes
// in: it names the very folder it lies in (its name and inode number). Only
// a folder holding it is ever taken for one of this program's, so a folder
// of the user's that merely looks like one (".zarvo-settings",
// "zarvo-notes-December2026"), or a copy of one of ours, is never touched.
constexpr const char* kMadeMark = ".zarvo-made";

std::string made_mark_text(std::string_view name, ino_t inode) {
  return "Zarvo made this folder for a run of its own; it removes the folder once no run holds it.\nname " +
         std::string(name) + "\ninode " + std::to_string(inode) + "\n";
}

Status mark_as_made(int fd, std::string_view name) {
  struct stat folder {};
  if (::fstat(fd, &folder) != 0) return Status::failure(os_error_text(errno));
  Fd mark{::openat(fd, kMadeMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (mark.fd < 0) return Status::failure(os_error_text(errno));
  if (auto written = write_all(mark.fd, made_mark_text(name, folder.st_ino)); !written) return written;
  int fd_to_close = mark.fd;
  mark.fd = -1;
  return close_checked(fd_to_close);
}

// Whether the folder open as `fd`, found as `name`, holds the mark this
// program made in it.
bool carries_made_mark(int fd, std::string_view name) {
  struct stat folder {}, mark_stat {};
  if (::fstat(fd, &folder) != 0) return false;
  Fd mark{::openat(fd, kMadeMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (mark.fd < 0 || ::fstat(mark.fd, &mark_stat) != 0 || !S_ISREG(mark_stat.st_mode) ||
      mark_stat.st_uid != ::geteuid())
    return false;
  const std::string expected = made_mark_text(name, folder.st_ino);
  if (static_cast<std::uint64_t>(mark_stat.st_size) != expected.size()) return false;
  std::string text(expected.size(), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(mark.fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return text == expected;
}

// Whether a folder, open without following a link, is one this program made
// and no running program holds: it carries our mark, is ours alone (mode
// 0700, this user's) and is not locked. A program holds each of its folders
// locked for as long as it lives (flock, released by the system however the
// program ends), so the lock taken here also keeps a new run from taking
// the folder while it is cleared.
bool is_abandoned_folder(int fd, std::string_view name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
    return false;
  return carries_made_mark(fd, name) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// A helper's working folder inside one of ours goes no deeper than this.
constexpr int kMaxFolderDepth = 64;

// Removes, through the descriptor `fd`, what this program writes in a folder
// of its own: the regular files directly in it; with `whole_tree` also what
// a helper keeps in its working folder (anything of this user, folders with
// what they hold). Never follows a link, never leaves the file system.
void remove_own_entries(int fd, dev_t device, bool whole_tree, int depth) {
  for (const auto& name : entry_names(fd).value_or(std::vector<std::string>{})) {
    if (depth == 0 && name == kMadeMark) continue;  // goes last
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    if (S_ISREG(st.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
    } else if (!whole_tree) {
      continue;  // no tool puts anything else there: not ours
    } else if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
    } else if (st.st_dev == device && depth < kMaxFolderDepth) {
      Fd inner{::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
      struct stat held {};
      if (inner.fd < 0 || ::fstat(inner.fd, &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino)
        continue;
      remove_own_entries(inner.fd, device, true, depth + 1);
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);  // stays when something in it stayed
    }
  }
}

// Removes a folder of this program held as `fd` (found as `name` in
// `parent`) through that descriptor, whatever now stands at its name: its
// own entries, then the mark, then its entry in `parent` if that still is
// this folder. A folder still holding anything else keeps its mark and
// stays. (Between the last check and the removal of the entry another user
// could only put an empty folder of theirs there; one holding anything
// cannot be removed.)
void remove_made_folder(int parent, const std::string& name, int fd, bool whole_tree) {
  struct stat folder {};
  if (::fstat(fd, &folder) != 0) return;
  remove_own_entries(fd, folder.st_dev, whole_tree, 0);
  auto left = entry_names(fd);
  if (!left || left->size() > 1 || (left->size() == 1 && left->front() != kMadeMark)) return;
  ::unlinkat(fd, kMadeMark, 0);
  if (entry_is(parent, name.c_str(), fd)) ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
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

struct MadeFolder {
  int parent = -1;  // the outer folder
  int fd = -1;      // this folder, locked
  std::string name;
  bool whole_tree = false;  // a helper's working folder: may hold folders
  std::string proc_path;    // "/proc/PID/fd/FD"

  ~MadeFolder() {
    remove();
    leftovers::drop_removal(this);
    ::close(fd);
    ::close(parent);
  }

  void remove() const { remove_made_folder(parent, name, fd, whole_tree); }
};

namespace {

// Makes a new private folder `prefix` + `suffix_length` random letters and
// digits in the folder held as `parent` (taken over on success): mode 0700,
// locked for the program's life (so no later run takes it for abandoned),
// marked as this program's, and listed for removal should the program end
// while it exists. An ending program waits until it is listed.
Result<std::unique_ptr<MadeFolder>> make_folder(Fd& parent, std::string_view prefix, size_t suffix_length,
                                                bool whole_tree) {
  using R = Result<std::unique_ptr<MadeFolder>>;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(prefix) + random_suffix().substr(0, suffix_length);
    auto uninterrupted = leftovers::hold_off_clean_up();
    if (::mkdirat(parent.fd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return R::failure(os_error_text(errno));
    }
    // Between making it and opening it, another user may have renamed it
    // and put something else there: open it without following a link and
    // check it is still the fresh folder we made. A run clearing abandoned
    // folders cannot take it: it has no mark yet.
    Fd folder{::openat(parent.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0 || ::flock(folder.fd, LOCK_EX | LOCK_NB) != 0 || !entry_is(parent.fd, name.c_str(), folder.fd) ||
        !is_fresh_private_folder(folder.fd) || ::fchmod(folder.fd, 0700) != 0)
      continue;
    if (auto marked = mark_as_made(folder.fd, name); !marked) {
      // Ours and fresh: nothing but a partial mark to take with it.
      ::unlinkat(folder.fd, kMadeMark, 0);
      if (entry_is(parent.fd, name.c_str(), folder.fd)) ::unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR);
      return R::failure(marked.error());
    }
    auto made = std::make_unique<MadeFolder>();
    made->parent = parent.fd;
    parent.fd = -1;
    made->fd = folder.fd;
    folder.fd = -1;
    made->name = std::move(name);
    made->whole_tree = whole_tree;
    made->proc_path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(made->fd);
    const MadeFolder* removable = made.get();
    leftovers::add_removal(uninterrupted, removable, [removable] { removable->remove(); });
    return made;
  }
  return R::failure(os_error_text(EEXIST));
}

}  // namespace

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
// interrupted move go back, then the folder goes with the files it holds.
// Only folders this program made are taken; the folders of running programs
// are theirs, and other users' are left alone.
void remove_abandoned_private_folders(int parent) {
  Fd listing{::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (listing.fd < 0) return;  // a folder one may write to but not list
  for (const auto& name : entry_names(listing.fd).value_or(std::vector<std::string>{})) {
    if (!is_private_folder_name(name)) continue;
    Fd folder{::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0 || !is_abandoned_folder(folder.fd, name) || !entry_is(parent, name.c_str(), folder.fd)) continue;
    put_back_old_files(parent, folder.fd);
    remove_made_folder(parent, name, folder.fd, false);
  }
}

}  // namespace

Result<PrivateDir> PrivateDir::create_in(const std::string& folder) {
  using R = Result<PrivateDir>;
  // O_PATH: a folder the user may write to but not list serves as well.
  Fd parent{::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (parent.fd < 0) return R::failure(os_error_text(errno));
  remove_abandoned_private_folders(parent.fd);
  // Short, so that any name that fits the folder fits inside it too.
  auto made = make_folder(parent, kPrivatePrefix, kPrivateSuffixLength, false);
  if (!made) return R::failure(made.error());
  return PrivateDir(std::move(made.value()));
}

PrivateDir::PrivateDir(std::unique_ptr<MadeFolder> held) : held_(std::move(held)) {}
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

Result<std::string> PrivateDir::move_out_as_new(const std::string& name,
                                                const std::function<std::string(unsigned)>& nth_name) {
  using R = Result<std::string>;
  const int fd = held_->fd, parent = held_->parent;
  {
    Fd file{::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0 || ::fsync(file.fd) != 0) return R::failure(os_error_text(errno));
  }
  for (unsigned n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string target = nth_name(n);
    if (::renameat2(fd, name.c_str(), parent, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return R::failure(os_error_text(errno));
    // A file system without that rename: a new link cannot replace either.
    if (::linkat(fd, name.c_str(), parent, target.c_str(), 0) == 0) {
      ::unlinkat(fd, name.c_str(), 0);
      return target;
    }
    if (errno != EEXIST) return R::failure(os_error_text(errno));
  }
  return R::failure(os_error_text(EEXIST));
}

std::string numbered_file_name(const std::string& name, unsigned n) {
  if (n <= 1) return name;
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string number = " (" + std::to_string(n) + ")";
  return has_extension ? name.substr(0, dot) + number + name.substr(dot) : name + number;
}

Result<std::string> OutputFile::commit_as_new() {
  const std::string& wanted = name_;
  auto taken = dir_.move_out_as_new(name_, [&wanted](unsigned n) { return numbered_file_name(wanted, n); });
  if (!taken) return taken;
  return std::filesystem::path(final_path_).replace_filename(*taken).string();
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
  Fd root{::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (root.fd < 0) return Result<TempDir>::failure(os_error_text(errno));
  auto made = make_folder(root, prefix, kSuffixLength, true);
  if (!made) return Result<TempDir>::failure(made.error());
  std::string path = folder + "/" + (*made)->name;
  return TempDir(std::move(path), std::move(made.value()));
}

TempDir::TempDir(std::string path, std::unique_ptr<MadeFolder> held) : path_(std::move(path)), held_(std::move(held)) {}
TempDir::TempDir(TempDir&& other) noexcept = default;
TempDir::~TempDir() = default;

void TempDir::remove_abandoned() {
  const std::string folder = temp_root();
  Fd root{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (root.fd < 0) return;
  for (const auto& name : entry_names(root.fd).value_or(std::vector<std::string>{})) {
    if (!is_temp_folder_name(name)) continue;
    Fd held{::openat(root.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    // What is inside goes through this descriptor, whatever stands at the
    // name meanwhile (in a temporary folder without the sticky bit another
    // user may swap entries).
    if (held.fd >= 0 && is_abandoned_folder(held.fd, name)) remove_made_folder(root.fd, name, held.fd, true);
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
