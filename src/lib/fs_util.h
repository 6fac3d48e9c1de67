#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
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

// A folder this program made and holds (the state PrivateDir and TempDir
// share).
struct MadeFolder;

// A private (mode 0700) folder of this program, with a short unpredictable
// name, inside another folder, and held open. What is written into it goes
// where intended even in a folder other users may change (mode 0777 without
// the sticky bit, as shared folders often are): renaming its entry or
// planting a link in its place redirects nothing. Its files move out into
// the outer folder by rename, which never leaves the file system. Removed
// with its files on destruction (and when the program is ended while it
// exists), through the descriptor held; a link or folder someone put in its
// place is left alone. A run killed before that leaves it for the next run
// that writes into the same folder, which knows it for this program's by
// the mark made inside when it was made: a folder merely named like one is
// never touched.
class PrivateDir {
 public:
  static Result<PrivateDir> create_in(const std::string& folder);
  PrivateDir(PrivateDir&& other) noexcept;
  PrivateDir& operator=(PrivateDir&&) = delete;
  ~PrivateDir();

  // A path naming `name` inside that always reaches this very folder (through
  // this program's descriptor under /proc), whatever becomes of its entry:
  // for helper programs and for messages.
  std::string path(std::string_view name) const;
  // Creates a new file inside, never through a link; the descriptor (open
  // for writing) is the caller's to close.
  Result<int> create_file(const std::string& name, mode_t mode = 0666) const;
  // The size of a file inside (0 when unreadable).
  std::uint64_t file_size(const std::string& name) const;

  // Moves the files `names` inside to the same names in the outer folder,
  // all or nothing: each must be a regular file of this user; a file it
  // replaces passes on its permissions; a folder standing at one of the
  // names fails the whole move before anything changed; a rename that fails
  // late undoes the ones before it (each old file is swapped out, never
  // removed before the new one is in place). With `flush` the data is on
  // the disk before any name changes. On failure `failed` (when given) is
  // the index of the name that failed.
  Status move_out(const std::vector<std::string>& names, bool flush = true, size_t* failed = nullptr);

  // Moves the file `name` inside, its data flushed to the disk, to the first
  // name of the outer folder that `nth_name` gives (for 1, 2, ...) on which
  // nothing stands, never replacing anything: the rename itself refuses to
  // replace, so a file made there meanwhile stays. The name taken.
  Result<std::string> move_out_as_new(const std::string& name,
                                      const std::function<std::string(unsigned)>& nth_name);

 private:
  explicit PrivateDir(std::unique_ptr<MadeFolder> held);
  std::unique_ptr<MadeFolder> held_;
};

// The nth name of a file's series: the name itself for 1, then "a (2).pdf"
// for "a.pdf" (the number before the extension, or at the end of a name
// without one).
std::string numbered_file_name(const std::string& name, unsigned n);

// A new file beside an output path that becomes that output only on commit
// (rename), so a failed or half-written run never replaces the user's file.
// It lies in a PrivateDir beside the output under the output's own name, so
// any legal output name fits and no other user can swap it. Removed on
// destruction unless committed (and when the program is ended while it
// exists). Created with the permissions a new file of the user would get,
// or those of the file it replaces.
class OutputFile {
 public:
  static Result<OutputFile> beside(const std::string& final_path);
  OutputFile(OutputFile&& other) noexcept = default;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile() = default;

  // Where helpers and writers write: a path that cannot be redirected.
  const std::string& path() const { return path_; }
  const std::string& final_path() const { return final_path_; }
  // Size of what has been written so far (0 when unreadable).
  std::uint64_t size() const { return dir_.file_size(name_); }
  // Flushes the written data to the disk, then renames; any failure leaves
  // the file at the final path as it was.
  Status commit() { return dir_.move_out({name_}, true); }
  // commit() for a file whose data the caller already made durable: renames only.
  Status commit_flushed() { return dir_.move_out({name_}, false); }
  // commit() for an output whose place the user did not choose: it never
  // replaces a file but takes the first free name of the final path's
  // series ("a.pdf", "a (2).pdf", "a (3).pdf", ...). The path written.
  Result<std::string> commit_as_new();

 private:
  OutputFile(PrivateDir dir, std::string name, std::string final_path)
      : dir_(std::move(dir)), name_(std::move(name)), path_(dir_.path(name_)), final_path_(std::move(final_path)) {}
  PrivateDir dir_;
  std::string name_;
  std::string path_;
  std::string final_path_;
};

// A private (mode 0700) folder with an unpredictable name in the system's
// temporary folder, removed with everything in it on destruction (and when
// the program is ended while it exists), through the descriptor held: in a
// temporary folder without the sticky bit another user may swap its entry.
// The folder stays locked while the program lives, so that
// remove_abandoned() of another run leaves it alone.
class TempDir {
 public:
  static Result<TempDir> create(const std::string& prefix = "zarvo-");
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Removes the tools' temporary folders that a run ended without removing
  // (killed): those this program made (by the mark inside), of this user,
  // held by no running program. A folder merely named like one is never
  // touched. For the program's start.
  static void remove_abandoned();

 private:
  TempDir(std::string path, std::unique_ptr<MadeFolder> held);
  std::string path_;
  std::unique_ptr<MadeFolder> held_;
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
