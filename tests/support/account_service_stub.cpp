/*
 * Runs a Python script as a child process for as long as the object lives and exchanges files with
 * it in a scratch folder. The constructor writes the plan, starts the script and waits for its
 * port file; only then are origin() and settings() of use. requests() reads the script's log
 * afresh at each call, and the destructor kills the child.
 */
#include "support/account_service_stub.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zarvo::test {

namespace {

const char* certificate_flag(AccountServiceStub::Certificate certificate) {
  switch (certificate) {
    case AccountServiceStub::Certificate::stranger: return "--certificate=stranger";
    case AccountServiceStub::Certificate::wrong_host: return "--certificate=wrong-host";
    default: return "--certificate=trusted";
  }
}

}  // namespace

AccountServiceStub::AccountServiceStub(const Json& plan, Certificate certificate) {
  // The service is on this machine: never reach it through a proxy of the
  // environment.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  // Clients differ in which spelling they read, so both are set. The change stays for the rest of
  // the test process.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  write_file(scratch_.path("plan.json"), plan.dump());
  const std::string script = std::string(ZARVO_TEST_DATA_DIR) + "/auth/account_service.py";
  const std::string log = scratch_.path("server.log");
  std::string python = Settings{}.python;
  std::string folder = scratch_.root();
  std::string flag = certificate_flag(certificate);
  char* argv[] = {python.data(), const_cast<char*>(script.c_str()), folder.data(), flag.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Comes after the open, so that errors join the output in the log that the exceptions below
  // quote.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Does not search PATH, so python has to be a path. A failure is returned, not put in errno.
  int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the stand-in account service");

  // Certificates first, then the port file: allow for a slow machine.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    // An empty result means the port is not written yet.
    std::string port = read_whole_file(scratch_.path("port"));
    if (!port.empty()) {
      port_ = std::stoi(port);
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the stand-in account service ended: " + read_whole_file(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The destructor does not run when the constructor throws, so the child has to be ended and
  // reaped here.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  throw std::runtime_error("the stand-in account service did not start: " + read_whole_file(log));
}

AccountServiceStub::~AccountServiceStub() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    // Waits until the child is gone before the scratch folder, a member, is destroyed after this
    // body.
    waitpid(pid_, nullptr, 0);
  }
}

Settings AccountServiceStub::settings(const std::string& credential_service) const {
  Settings settings;
  settings.account_origin = origin();
  settings.account_test_ca_file = ca_file();
  settings.credential_service = credential_service;
  // Short limits, so that the tests of a service that never answers are quick.
  settings.account_connect_time_limit = std::chrono::seconds(2);
  settings.account_request_time_limit = std::chrono::seconds(2);
  return settings;
}

std::vector<Json> AccountServiceStub::requests() const {
  std::vector<Json> out;
  std::istringstream lines(read_whole_file(scratch_.path("requests.jsonl")));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(Json::parse(line));
  return out;
}

}  // namespace zarvo::test
