#pragma once

// What a run cut short would leave behind: the temporary files and folders
// in use and the helper programs running. Tools clean up after themselves
// when they finish; but they run on detached threads that simply vanish
// when the program ends (window closed, SIGTERM, SIGINT, SIGHUP), so the
// program ends their helpers and removes their temporary files itself.

#include <sys/types.h>

#include <string>

namespace zarvo::leftovers {

// A temporary file or folder from its creation until its owner removed or
// kept it.
void add_temp_path(const std::string& path);
void drop_temp_path(const std::string& path);

// A running helper program (with a process group of its own, or not) from
// its start until it has ended. Drop it before reaping it, so that its
// number can never name another process here.
void add_helper(pid_t pid, bool own_group);
void drop_helper(pid_t pid);

// Kills every running helper (its whole group when it has one), waits until
// each has ended, then removes every temporary path still in use. For the
// program's last moments: tools still running lose their files.
void clean_up();

// From now on SIGTERM, SIGINT and SIGHUP clean up first and then end the
// program as the signal would have. Call once, early in main.
void clean_up_on_termination_signals();

}  // namespace zarvo::leftovers
