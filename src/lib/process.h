#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace zarvo {

struct ProcessSpec {
  // A path, or a bare name looked up on PATH.
  std::string program;
  // Arguments after the program name, each delivered unchanged (no shell).
  std::vector<std::string> args;
  // Variables set for the child on top of the inherited environment.
  std::vector<std::pair<std::string, std::string>> env;
  // Bytes for the child's standard input; without them it reads the null
  // device. Secrets travel here rather than on the command line.
  std::optional<std::string> input;
  // Bytes the child opens as the file "/dev/fd/3": a file in memory that no
  // disk ever holds and that vanishes with the processes using it, for a
  // program that takes secrets only from a file it can seek in.
  std::optional<std::string> memory_file;
  // When set, the child runs in a process group of its own, and the whole
  // group is killed once this much time has passed.
  std::optional<std::chrono::milliseconds> time_limit;
  // When it can be stopped, the child runs in a process group of its own,
  // and a stop request from any thread kills the whole group at once; a
  // request made before the start starts nothing.
  std::stop_token stop;
};

struct ProcessResult {
  int exit_code = 0;         // the child's status, or 128 + signal number
  bool timed_out = false;    // killed at its time limit
  bool stopped = false;      // killed (or never started) on a stop request
  std::string out;           // everything written to standard output
  // Everything written to standard error; for a child ended by a signal
  // (a crash, a kill) it begins with a line that says so, since such a child
  // often wrote nothing that would explain its end.
  std::string err;
  int signal = 0;            // the signal that ended the child, else 0
};

// Starts the child, feeds its input and drains both output pipes together
// (so a child filling one pipe never blocks), then waits for it. Every
// descriptor of this process stays closed in the child, and the child is
// killed when this program ends, however it ends. The error is the system's
// text of why the child could not be started.
Result<ProcessResult> run_process(const ProcessSpec& request);

// A child that keeps running while the program talks to it through pipes:
// its standard input, output and error (descriptors of this program, each
// closed on exec).
struct RunningProcess {
  int pid = -1;
  int input = -1;
  int output = -1;
  int errors = -1;
};

// How a child ended: its status, or 128 + the signal's number.
struct ProcessEnd {
  int exit_code = 0;
  int signal = 0;
};

// Starts the child of `request` (its program, arguments and environment; no
// input, memory file, time limit or stop) in a process group of its own,
// listed as a helper so that it ends with this program. The error is the
// system's text of why it could not be started.
Result<RunningProcess> start_running_process(const ProcessSpec& request);

// The line that tells the user a helper did not end by itself, naming the
// signal that ended it.
std::string signal_end_note(const std::string& program, int signal_number);

// Kills the child's whole group (one that already ended is only collected),
// closes the pipes and reaps it.
ProcessEnd end_running_process(RunningProcess& child);

}  // namespace zarvo
