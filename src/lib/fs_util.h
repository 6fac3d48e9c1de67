#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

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

// True when the file starts like a PDF ("%PDF-"): a helper program that
// claims success must really have written one before it replaces the
// user's file.
bool holds_pdf(const std::string& path);

// A new file beside an output path that becomes that output only on commit
// (rename), so a failed or half-written run never replaces the user's file.
// Removed on destruction unless committed. Created with the permissions a
// new file of the user would get, or those of the file it replaces.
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
  Status commit();
  // commit() for a file whose data the caller already made durable (one
  // flush of the file system for many files): renames without a flush of
  // its own.
  Status commit_flushed();

 private:
  OutputFile(std::string temp_path, std::string final_path)
      : temp_path_(std::move(temp_path)), final_path_(std::move(final_path)) {}
  std::string temp_path_;
  std::string final_path_;
  bool done_ = false;
};

// A private (mode 0700) folder with an unpredictable name in the system's
// temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  static Result<TempDir> create(const std::string& prefix = "zarvo-");
  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// Writes bytes to a new private (0600) file; for secrets and data handed to
// helper programs inside a TempDir.
Status write_private_file(const std::string& path, std::string_view bytes);

}  // namespace zarvo
