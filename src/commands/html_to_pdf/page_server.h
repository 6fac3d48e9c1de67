#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "lib/result.h"

namespace zarvo {

// Serves one HTML page to the browser over HTTP on 127.0.0.1, at an
// unpredictable address, for as long as the object lives. A page printed
// from a file: address could load any local file (an <iframe> of
// /etc/passwd, or one its own script adds) and print it; a page from an
// http origin cannot load file: resources at all, while the web resources
// it names still load. Any other path is answered 404.
class PageServer {
 public:
  static Result<std::unique_ptr<PageServer>> start(std::string page);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  const std::string& address() const { return address_; }

 private:
  PageServer(int listener, std::string page, std::string path, std::string address);
  void serve();

  int listener_;
  int stop_[2] = {-1, -1};  // a pipe whose end wakes the serving thread
  std::string page_;
  std::string path_;  // "/" and the secret part
  std::string address_;
  std::thread thread_;
};

}  // namespace zarvo
