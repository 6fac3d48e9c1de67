#include "commands/auth/account_client.h"

#include <curl/curl.h>
#include <signal.h>

#include <mutex>

namespace zarvo::auth {
namespace {

// Account replies are a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxReplyBytes = 1 << 20;

CURL* new_handle() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return curl_easy_init();
}

// What the callbacks collect during one transfer.
struct Transfer {
  CURL* curl = nullptr;
  bool stop_after_headers = false;
  bool headers_done = false;
  bool too_large = false;
  std::string body;
};

// Called once per header line; the blank line ends a reply's headers. Only
// a final status (not 1xx) counts as the reply having come.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const bool blank = length == 0 || (length <= 2 && (data[0] == '\r' || data[0] == '\n'));
  if (blank) {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      transfer->headers_done = true;
      if (transfer->stop_after_headers) return 0;  // ends the transfer here
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->headers_done = true;
  if (transfer->stop_after_headers) return 0;
  if (transfer->body.size() + length > kMaxReplyBytes) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, length);
  return length;
}

// A header value may not hold line breaks or other control characters
// (a tab is allowed); such a token would rewrite the request.
bool fits_in_header(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// libcurl avoids SIGPIPE where the system lets it, but a peer that closes
// mid-write can still raise one in corner cases, and it would end the whole
// program. Keep it blocked on this thread during the transfer and discard a
// pending one afterwards.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlock() {
    timespec zero{0, 0};
    while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t old_;
};

}  // namespace

struct AccountClient::Request {
  std::string path;
  std::optional<std::string> json_body;  // POST when set, else GET
  std::optional<std::string> bearer_token;
  bool stop_after_headers = false;
};

AccountClient::AccountClient(const Settings& settings) : settings_(settings), handle_(new_handle()) {}

AccountClient::~AccountClient() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

Exchange AccountClient::post(std::string_view path, const Json& body) {
  return send({std::string(path), to_json_text(body), std::nullopt, false});
}

Exchange AccountClient::get_with_bearer(std::string_view path, std::string_view token) {
  return send({std::string(path), std::nullopt, std::string(token), false});
}

void AccountClient::post_and_forget(std::string_view path, const Json& body) {
  send({std::string(path), to_json_text(body), std::nullopt, true});
}

Exchange AccountClient::send(const Request& request) {
  Exchange out;
  auto* curl = static_cast<CURL*>(handle_);
  if (!curl) {
    out.network_error = "cannot create an HTTP client";
    return out;
  }
  // Only https leaves this program: a build or test set up with any other
  // scheme fails here rather than sending a password in the clear.
  if (settings_.account_origin.rfind("https://", 0) != 0) {
    out.network_error = "the account service address is not an https URL";
    return out;
  }
  if (request.bearer_token && !fits_in_header(*request.bearer_token)) {
    out.network_error = "the stored access token cannot be sent in a request header";
    return out;
  }

  // Same handle for every request of this client (its connections stay
  // open), but no option of an earlier request carries over.
  curl_easy_reset(curl);
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.curl = curl;
  transfer.stop_after_headers = request.stop_after_headers;

  const std::string url = settings_.account_origin + request.path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!settings_.account_test_ca_file.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.account_test_ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.account_connect_time_limit.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.account_request_time_limit.count()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  if (request.json_body) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.json_body->c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  if (request.bearer_token) headers = curl_slist_append(headers, ("Authorization: Bearer " + *request.bearer_token).c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  CURLcode code;
  {
    SigpipeBlock no_sigpipe;
    code = curl_easy_perform(curl);
  }
  // The handle keeps pointers to these until the next request: unhook them.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);

  if (code == CURLE_OK) {
    out.body = std::move(transfer.body);
    return out;
  }
  std::string description;
  if (transfer.too_large)
    description = "the reply is larger than 1 MiB";
  else
    description = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  // Before the reply's headers came there was no reply at all; after them
  // only its body was lost.
  if (transfer.headers_done)
    out.body_error = std::move(description);
  else
    out.network_error = std::move(description);
  return out;
}

}  // namespace zarvo::auth
