// Loaded with LD_PRELOAD into a program under test: kills the program
// (SIGKILL, no chance to clean up) right after its Nth rename that swaps a
// file or refuses to replace one, N from ZARVO_KILL_AFTER_RENAMES. That is
// a run killed in the middle of moving its files into place.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>

#include <atomic>
#include <cstdlib>

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
  static std::atomic<int> renamed{0};
  const int result = real(from_dir, from, to_dir, to, flags);
  const char* limit = std::getenv("ZARVO_KILL_AFTER_RENAMES");
  if (result == 0 && flags != 0 && limit && ++renamed >= std::atoi(limit)) ::raise(SIGKILL);
  return result;
}
