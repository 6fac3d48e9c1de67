#include "lib/host/automation_session.h"

#include <string>

namespace zarvo::host {

namespace {

struct SessionAnswer {
  WebKitWebView* view;
  std::string name;
  config::SemanticVersion version;
};

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* answer = static_cast<const SessionAnswer*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, answer->name.c_str());
  webkit_application_info_set_version(info, answer->version.major, answer->version.minor, answer->version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The program has one window: every browsing context the driver asks for
  // is the main view.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                     return WEBKIT_WEB_VIEW(view);
                   }),
                   answer->view);
}

}  // namespace

void allow_automation(WebKitWebContext* web_context, WebKitWebView* view, GtkWidget* window,
                      const config::AppContext& context) {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  // Lives as long as the process, like the view it names.
  auto* answer = new SessionAnswer{view, context.config.identity.product_name, context.package.version};
  g_signal_connect(web_context, "automation-started", G_CALLBACK(automation_started), answer);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
}

}  // namespace zarvo::host
