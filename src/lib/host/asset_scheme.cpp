/*
 * Answers WebKit's requests for the app's scheme from an asset table in memory. Registration gives
 * WebKit a callback and a pointer to the table; a request then passes an origin check and an asset
 * lookup before its body is streamed back. A refused origin, a missing asset or a caught exception
 * finishes the request with an error instead.
 */
#include "lib/host/asset_scheme.h"

#include <string>

#include "lib/host/app_origin.h"

namespace zarvo::host {

namespace {

void fail(WebKitURISchemeRequest* request, const std::string& why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  // WebKit calls this from C code, which a C++ exception must not unwind through.
  try {
    const auto& assets = *static_cast<const config::AssetTable*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_app_url(uri)) return fail(request, "no such origin: " + uri);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    auto served = config::serve_asset(assets, path ? path : "");
    if (!served) return fail(request, "no asset for " + uri);

    // WebKit may read the stream after this function returns, so the body lives on the heap and
    // the GBytes borrows its buffer uncopied; the free function deletes the string with the last
    // reference.
    auto* body = new std::string(std::move(served->body));
    const gsize size = body->size();
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), size,
                                               [](gpointer body) { delete static_cast<std::string*>(body); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    const std::string content_type(served->content_type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // Also as a header, where fetch() and the page's scripts can see it. No
    // content-security-policy header: none is configured.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  } catch (const std::exception& e) {
    fail(request, e.what());
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const config::AssetTable& assets) {
  // The cast only fits the gpointer parameter; serve() reads the table as const. With no destroy
  // callback, the table stays the caller's.
  webkit_web_context_register_uri_scheme(context, app_scheme, serve, const_cast<config::AssetTable*>(&assets),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);
}

}  // namespace zarvo::host
