#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>

namespace zarvo {

// Running calls that the front end may cancel by a name it chose for each
// (unique per request). Several calls may share a name; a cancel stops them
// all. Calls and cancels run on separate threads in no set order, so a
// cancel that finds no call under its name is remembered for a while: a call
// starting later under that name begins already stopped.
class CancellableRequests {
 public:
  // Listed from construction until destruction. Without a name the call
  // cannot be cancelled and is not listed.
  class Entry {
   public:
    Entry(CancellableRequests& owner, std::string name);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    std::stop_token token() const { return stop_.get_token(); }
    bool cancelled() const { return stop_.stop_requested(); }

   private:
    CancellableRequests& owner_;
    std::string name_;
    std::uint64_t serial_ = 0;
    std::stop_source stop_;
  };

  // Stops every running call of that name; false when none runs.
  bool cancel(const std::string& name);

 private:
  // Enough for every request a screen may have in flight; older names are
  // forgotten first.
  static constexpr size_t kRememberedCancels = 256;

  std::mutex lock_;
  std::uint64_t next_serial_ = 1;
  std::multimap<std::string, std::pair<std::uint64_t, std::stop_source>> running_;
  std::deque<std::string> cancelled_early_;
};

}  // namespace zarvo
