/*
 * Links running calls to cancels by name, whichever arrives first. An Entry lists itself under the
 * lock and unlists itself when destroyed; cancel() stops the listed ones or leaves the name for a
 * later Entry.
 */
#include "lib/cancellable_requests.h"

#include <algorithm>

namespace zarvo {

CancellableRequests::Entry::Entry(CancellableRequests& owner, std::string name)
    : owner_(owner), name_(std::move(name)) {
  if (name_.empty()) return;
  std::lock_guard guard(owner_.lock_);
  auto& early = owner_.cancelled_early_;
  if (auto found = std::find(early.begin(), early.end(), name_); found != early.end()) {
    // A remembered cancel is used up by the first call that finds it.
    early.erase(found);
    stop_.request_stop();
  }
  serial_ = owner_.next_serial_++;
  // The copied stop_source shares its state with stop_, so a cancel reaches token().
  owner_.running_.emplace(name_, std::make_pair(serial_, stop_));
}

CancellableRequests::Entry::~Entry() {
  if (name_.empty()) return;
  std::lock_guard guard(owner_.lock_);
  auto [begin, end] = owner_.running_.equal_range(name_);
  for (auto it = begin; it != end; ++it) {
    // Calls may share a name; the serial picks out this one.
    if (it->second.first == serial_) {
      owner_.running_.erase(it);
      break;
    }
  }
}

bool CancellableRequests::cancel(const std::string& name) {
  if (name.empty()) return false;
  std::lock_guard guard(lock_);
  auto [begin, end] = running_.equal_range(name);
  if (begin == end) {
    if (cancelled_early_.size() == kRememberedCancels) cancelled_early_.pop_front();
    cancelled_early_.push_back(name);
    return false;
  }
  // The stop callbacks only wake the runs' loops, so calling them under the
  // lock is quick and cannot come back here.
  for (auto it = begin; it != end; ++it) it->second.second.request_stop();
  return true;
}

}  // namespace zarvo
