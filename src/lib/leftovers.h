#pragma once

// What a run cut short would leave behind: the temporary files and folders
// in use and the helper programs running. Tools clean up after themselves
// when they finish; but they run on detached threads that simply vanish
// when the program ends (window closed, SIGTERM, SIGINT, SIGHUP), so the
// program ends their helpers and removes their temporary files itself.

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>

#include "lib/result.h"

namespace zarvo::leftovers {

// A removal of one's own for what a path cannot name safely (a folder held
// by descriptor), run when the program ends while it is listed. `owner`
// identifies it for drop_removal. The removal runs with the list locked: it
// must only make system calls.
void add_removal(const void* owner, std::function<void()> removal);
// add_removal for a caller holding hold_off_clean_up(): a folder made while
// the clean-up waits is listed before an ending program can miss it.
void add_removal(const std::unique_lock<std::mutex>& held, const void* owner, std::function<void()> removal);
void drop_removal(const void* owner);

// While the returned lock is held, an ending program waits before it cleans
// up: for a few renames that must all happen or none (the clean-up would
// otherwise remove what they are about to move), or while a folder is made
// and listed. Call nothing above while holding it but the add_removal that
// takes it.
std::unique_lock<std::mutex> hold_off_clean_up();

// Starts a helper program with `start` and lists it (with a process group
// of its own, or not) until it has ended; no helper starts once the program
// is ending. Drop it before reaping it, so that its number can never name
// another process here.
Result<pid_t> start_helper(const std::function<Result<pid_t>()>& start, bool own_group);
void drop_helper(pid_t pid);

// Kills every running helper (its whole group when it has one), waits until
// each has ended, then runs every removal still listed.
void clean_up();

// clean_up() for the program's last moments: from here on no tool can list
// a new removal or start a helper (it waits until the program has
// ended), so nothing new appears after the removal.
void clean_up_before_exit();

// From now on SIGTERM, SIGINT and SIGHUP clean up first and then end the
// program as the signal would have. Call once, early in main.
void clean_up_on_termination_signals();

}  // namespace zarvo::leftovers
