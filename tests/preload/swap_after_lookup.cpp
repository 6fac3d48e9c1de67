// Loaded with LD_PRELOAD into a program under test: another user swapping
// folders in a shared folder at the worst moment. Right after the program
// first looks up the entry ZARVO_SWAP_FOLDER by its name in its folder
// (fstatat relative to that folder), `nobody` renames that entry to the
// same path plus ".aside" and renames ZARVO_SWAP_IN, a folder beside it,
// into its place.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> swapped{false};

bool names_the_folder(int dir, const char* name) {
  const char* folder = std::getenv("ZARVO_SWAP_FOLDER");
  if (!folder || !name || swapped) return false;
  char link[PATH_MAX];
  const std::string fd_path = "/proc/self/fd/" + std::to_string(dir);
  ssize_t n = ::readlink(fd_path.c_str(), link, sizeof link - 1);
  if (n <= 0) return false;
  return std::string(link, static_cast<size_t>(n)) + "/" + name == folder;
}

void swap_as_nobody() {
  if (swapped.exchange(true)) return;
  const std::string folder = std::getenv("ZARVO_SWAP_FOLDER");
  const char* victim = std::getenv("ZARVO_SWAP_IN");
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    if (::rename(folder.c_str(), (folder + ".aside").c_str()) != 0) ::_exit(2);
    ::_exit(victim && ::rename(victim, folder.c_str()) == 0 ? 0 : 3);
  }
  if (child > 0) ::waitpid(child, nullptr, 0);
}

template <class Real>
Real real_function(const char* name) {
  return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fstatat(int dir, const char* name, struct stat* st, int flags) {
  static const auto real = real_function<int (*)(int, const char*, struct stat*, int)>("fstatat");
  const int result = real(dir, name, st, flags);
  if (result == 0 && names_the_folder(dir, name)) swap_as_nobody();
  return result;
}

extern "C" int fstatat64(int dir, const char* name, struct stat64* st, int flags) {
  static const auto real = real_function<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  const int result = real(dir, name, st, flags);
  if (result == 0 && names_the_folder(dir, name)) swap_as_nobody();
  return result;
}
