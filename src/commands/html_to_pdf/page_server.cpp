/*
 * Hands one in-memory HTML page to a browser on the same machine, once, through a small
 * single-threaded HTTP responder. Starting it binds a loopback socket, builds the address from the
 * port and a random path, and launches a thread that polls the listener, the open clients and a
 * stop pipe together. The page and path are set before that thread starts and stay unchanged, so
 * they need no lock. Destruction closes the pipe's write end, waits for the thread, then closes
 * the remaining descriptors.
 */
#include "commands/html_to_pdf/page_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "lib/format.h"
#include "lib/fs_util.h"

namespace zarvo {
namespace {

// Tested after each read of up to 4096 bytes, so an unfinished request can reach 20480 bytes
// before its connection is dropped.
constexpr size_t kMaxRequest = 16 * 1024;
constexpr size_t kMaxClients = 32;

std::string secret_path() {
  unsigned char raw[16];
  size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    // Only bytes really delivered move the position on, so the path is not built until all 16 are
    // filled.
    if (n > 0) got += static_cast<size_t>(n);
  }
  return "/" + hex_text(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

// The user owning the other end of a connection to 127.0.0.1:`port` coming
// from local port `peer_port`, as the kernel lists it; -1 when not found.
// The page's address shows on the browser's command line, which every user
// of the machine can read: only this user's programs get the page.
long peer_uid(int port, int peer_port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char local[64], remote[64];
  while (std::getline(table, line)) {
    unsigned local_port = 0, remote_port = 0;
    // Suppressed fields (%*) are not counted, so a full match yields 5. The heading or a malformed
    // row falls short and is skipped.
    long uid = -1;
    // "sl: local rem st tx:rx tr:when retrnsmt uid ..."
    if (std::sscanf(line.c_str(), " %*d: %63[0-9A-Fa-f]:%x %63[0-9A-Fa-f]:%x %*x %*x:%*x %*x:%*x %*x %ld", local,
                    &local_port, remote, &remote_port, &uid) != 5)
      continue;
    if (static_cast<int>(local_port) == peer_port && static_cast<int>(remote_port) == port &&
        std::string(local) == "0100007F" && std::string(remote) == "0100007F")
      return uid;
  }
  return -1;
}

void send_all(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process. A short send resumes at the first unsent byte; an error other than EINTR, the
    // send timeout included, abandons the rest.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0)
      sent += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return;
  }
}

std::string response(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

Result<std::unique_ptr<PageServer>> PageServer::start(std::string page) {
  using R = Result<std::unique_ptr<PageServer>>;
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return R::failure(os_error_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port was left at 0, so bind picks a free one and getsockname reads it back for the URL.
  // Connections queue from listen onwards, even before the thread first accepts.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(listener);
    return R::failure(os_error_text(error));
  }
  std::string path = secret_path();
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
  // From here the object owns the listener, so the early return below closes it through the
  // destructor.
  std::unique_ptr<PageServer> server(new PageServer(listener, std::move(page), std::move(path), std::move(url)));
  if (server->stop_[0] < 0) return R::failure(os_error_text(EMFILE));
  server->thread_ = std::thread([raw = server.get()] { raw->serve(); });
  return server;
}

PageServer::PageServer(int listener, std::string page, std::string path, std::string address)
    : listener_(listener), page_(std::move(page)), path_(std::move(path)), address_(std::move(address)) {
  // Close-on-exec matters here: a child process holding a copy of the write end would keep the
  // pipe open, and closing ours would no longer wake the thread.
  if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
}

PageServer::~PageServer() {
  if (thread_.joinable()) {
    ::close(stop_[1]);
    // Marked as closed so the loop below does not close it twice. The listener and the read end
    // wait until after the join, since the thread still polls them.
    stop_[1] = -1;
    thread_.join();
  }
  for (int fd : {listener_, stop_[0], stop_[1]})
    if (fd >= 0) ::close(fd);
}

void PageServer::serve() {
  struct Client {
    int fd;
    std::string request;
  };
  std::vector<Client> clients;
  sockaddr_in own{};
  socklen_t own_size = sizeof own;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&own), &own_size);
  const int port = ntohs(own.sin_port);
  bool served = false;

  // Answers a whole request: the page once, at its path, to this user's
  // programs; anything else is not found.
  auto answer = [&](Client& client) {
    const std::string& request = client.request;
    std::string target;
    // For "GET /ab HTTP/1.1" the next space is at 7, so 3 characters, "/ab", are taken. Other
    // methods leave the target empty, which never equals a path starting with "/".
    if (request.rfind("GET ", 0) == 0) target = request.substr(4, request.find(' ', 4) - 4);
    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    bool ours = ::getpeername(client.fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 &&
                peer_uid(port, ntohs(peer.sin_port)) == static_cast<long>(::geteuid());
    if (!served && ours && target == path_) {
      // Set before sending, so a failed or partial send still uses up the single delivery.
      served = true;
      send_all(client.fd, response("200 OK", page_));
    } else {
      send_all(client.fd, response("404 Not Found", ""));
    }
  };

  while (true) {
    std::vector<pollfd> watched = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& client : clients) watched.push_back({client.fd, POLLIN, 0});
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Closing the write end raises POLLHUP, which poll reports without being asked, so any event
    // here means stop.
    if (watched[0].revents) break;
    if (watched[1].revents & POLLIN) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && clients.size() < kMaxClients) {
        timeval limit{10, 0};  // a reader that stops reading cannot hold the server
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        clients.push_back({fd, {}});
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    // Walking backwards keeps lower indexes valid when a client is erased: with 4 watched entries,
    // i is 3, then 2. A client accepted in this round has no entry yet and waits for the next
    // poll.
    for (size_t i = watched.size(); i-- > 2;) {
      if (!watched[i].revents) continue;
      Client& client = clients[i - 2];
      char buffer[4096];
      ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (got > 0) client.request.append(buffer, static_cast<size_t>(got));
      // Searched in the collected text, since the blank line ending the headers may be split
      // across reads.
      bool complete = client.request.find("\r\n\r\n") != std::string::npos;
      if (complete) answer(client);
      if (complete || got <= 0 || client.request.size() > kMaxRequest) {
        ::close(client.fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i - 2));
      }
    }
  }
  for (const auto& client : clients) ::close(client.fd);
}

}  // namespace zarvo
