#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zarvo {

// A value or the text of what went wrong. Tools pass these texts up and put
// them into their user-facing messages.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  static Result failure(std::string text) { return Result(Failure{std::move(text)}); }
  // A failure on purpose: the input is refused for a reason no other way of
  // doing the work would get past (the other readers would crash on it), so
  // nothing else is to be tried.
  static Result refusal(std::string text) { return Result(Failure{std::move(text), true}); }
  // Another result's failure as it is: its text, and whether it is a refusal.
  template <class U>
  static Result failure_of(const Result<U>& other) {
    return Result(Failure{other.error(), other.refused()});
  }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const std::string& error() const { return std::get<1>(state_).text; }
  bool refused() const { return !ok() && std::get<1>(state_).refused; }

 private:
  struct Failure {
    std::string text;
    bool refused = false;
  };
  explicit Result(Failure f) : state_(std::in_place_index<1>, std::move(f)) {}
  std::variant<T, Failure> state_;
};

struct Done {};
using Status = Result<Done>;
inline Status success() { return Status(Done{}); }

}  // namespace zarvo
