#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace zarvo {

// The system's description of an error number in the form messages quote:
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// Metadata of a path, following links; the error is the system's text.
Result<struct stat> path_metadata(const std::string& path);

// Reads a whole file, refusing anything that is not a regular file. With a
// limit, reads at most limit + 1 bytes so the caller can tell "too large".
Result<std::string> read_file(const std::string& path, std::optional<std::uint64_t> limit = std::nullopt);

// The check every tool makes of an input file before any work: it must
// exist ("{name} không tồn tại: PATH") and be a regular file or a folder (a
// FIFO or a device would keep a reader waiting forever; a folder fails at
// once when read). The error is the whole reply message; `name` is how the
// message calls the file.
Status check_input_file(const std::string& path, std::string_view name = "File");

// A new file beside an output path that becomes that output only on commit
// (rename), so a failed or half-written run never replaces the user's file.
// Removed on destruction unless committed (and when the program is ended
// while it exists). Created with the permissions a new file of the user
// would get, or those of the file it replaces.
class OutputFile {
 public:
  static Result<OutputFile> beside(const std::string& final_path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  const std::string& path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }
  // Size of what has been written so far (0 when unreadable).
  std::uint64_t size() const;
  // Flushes the written data to the disk, then renames; any failure leaves
  // the file at the final path as it was.
  Status commit();
  // commit() for a file whose data the caller already made durable (its own
  // fsync, or one flush of the file system for many files): renames only.
  Status commit_flushed();

 private:
  OutputFile(std::string temp_path, std::string final_path)
      : temp_path_(std::move(temp_path)), final_path_(std::move(final_path)) {}
  std::string temp_path_;
  std::string final_path_;
  bool done_ = false;
};

// A private (mode 0700) folder with an unpredictable name in the system's
// temporary folder, removed with everything in it on destruction (and when
// the program is ended while it exists).
class TempDir {
 public:
  static Result<TempDir> create(const std::string& prefix = "zarvo-");
  // The same inside `folder`: for files a helper writes that later move into
  // that folder by rename (a rename never leaves its file system).
  static Result<TempDir> create_in(const std::string& folder, const std::string& prefix);
  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Writes bytes to a new private (0600) file; for data handed to helper
// programs inside a TempDir. Every write and the close are checked.
Status write_private_file(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to an open descriptor, retrying short writes; the
// error is the system's text.
Status write_all(int fd, std::string_view bytes);

// Closes a descriptor and reports what the close says (a file system may
// only report a failed write there).
Status close_checked(int fd);

}  // namespace zarvo
