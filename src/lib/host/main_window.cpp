#include "lib/host/main_window.h"

#include "lib/host/app_host.h"
#include "lib/host/app_origin.h"
#include "lib/host/asset_scheme.h"
#include "lib/host/automation_session.h"
#include "lib/host/page_scripts.h"

namespace zarvo::host {

namespace {

void set_default_icon(const config::WindowIcon& icon) {
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(pixels);
}

// WebKit measures the web process by its own private memory (anonymous
// dirty pages: about 50 MB on the dashboard, where RSS adds some 150 MB of
// shared libraries) and polls it. At every poll above the conservative
// threshold (60 MB here) it frees caches and returns freed pages to the
// system, a few tens of milliseconds. Above the strict one it also drops
// every decoded image, the fonts' caches and the compiled scripts and
// collects garbage, again at every poll: a quarter of a second in which the
// window paints nothing, while the page then decodes and compiles it all
// anew. Screens at work hold 100 to 150 MB (a page drawn for a dense
// screen alone is tens of megabytes), so the strict threshold (240 MB)
// stays above them, for a process that is really large. What a closed
// screen held (the inline viewer's decoded pages above all) is still given
// back within seconds of going home: the conservative pass drops what no
// page shows any more. The limit itself kills nothing: no kill threshold
// is set.
constexpr unsigned kWebMemoryLimitMb = 300;
constexpr double kConservativeFraction = 0.2;
constexpr double kStrictFraction = 0.8;

// Local storage and caches persist between runs, in folders named after
// the application's identifier.
WebKitWebContext* make_web_context(const config::AppContext& context) {
  const std::string& id = context.config.identity.identifier;
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  // The page holds page images of documents that may run to thousands of
  // pages, and the inline viewer decodes whole photos. Past these sizes the
  // web process drops its caches and collects garbage, instead of growing
  // until the system runs short or keeping what a closed screen used. One
  // document viewer needs no page cache.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, kConservativeFraction);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, kStrictFraction);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 2.0);
  auto* web_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(web_context, context.assets);
  return web_context;
}

const char* request_uri(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  WebKitURIRequest* request = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    request = webkit_response_policy_decision_get_request(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  } else {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    request = webkit_navigation_action_get_request(action);
  }
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

// Only the app's own pages load in the top frame, and the page opens no
// other window; external links reach the system's handler through the
// opener instead. Frames inside the page may show inline documents (data:,
// blob:). The navigation step cannot tell frames apart, so a top-level load
// of an inline document is stopped at the response step. about: documents
// (about:blank, about:srcdoc) come without a response step, so they are
// refused outright: a frame without a source still gets its initial empty
// document, but srcdoc frames stay empty.
bool is_allowed(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  const std::string uri = request_uri(decision, type);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return is_app_url(uri) || is_inline_document_url(uri);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      return false;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return is_app_url(uri) ||
             !webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    default:
      return true;
  }
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  bool allowed = false;
  try {
    allowed = is_allowed(decision, type);
  } catch (...) {  // refuse rather than let anything escape into WebKit
  }
  if (allowed) return FALSE;  // WebKit's own handling
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A web content process that dies before the start page has loaded means
// the web view cannot run here at all: a start-up failure.
struct StartState {
  bool loaded = false;
};

WebKitWebView* make_web_view(const config::AppContext& context, const std::string& invoke_key, InvokeBridge& bridge,
                             GtkWidget* window, bool automation) {
  WebKitWebContext* web_context = make_web_context(context);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_page_script(manager, invoke_key);
  // The page is a tool screen with page images, nothing that needs GL
  // compositing. Composited rendering roughly doubles the web process's size
  // (its layers and GL buffers grow with every screen shown and are not
  // given back), and where GL is drawn in software (virtual machines,
  // remote desktops) it makes every frame slower, not faster.
  WebKitSettings* web_settings =
      webkit_settings_new_with_settings("hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", web_settings,
                                            "user-content-manager", manager, "is-controlled-by-automation", automation,
                                            nullptr));
  g_object_unref(web_settings);
  bridge.attach(manager, view);
  if (automation) allow_automation(web_context, view, window, context);
  g_object_unref(manager);  // the view keeps both
  g_object_unref(web_context);

  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);

  auto* start = new StartState;  // lives as long as the process
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<StartState*>(data)->loaded = true;
                   }),
                   start);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     if (static_cast<StartState*>(data)->loaded) return;
                     try {
                       fatal_stop(host_failure_message(reason == WEBKIT_WEB_PROCESS_CRASHED
                                                           ? "the web content process crashed"
                                                           : "the web content process ended"));
                     } catch (...) {
                       fatal_stop("error while running the application");
                     }
                   }),
                   start);
  return view;
}

}  // namespace

void open_main_window(const config::AppContext& context, const std::string& invoke_key, InvokeBridge& bridge,
                      HostOperations& operations, bool automation) {
  const config::WindowSettings& settings = context.main_window();
  set_default_icon(context.default_window_icon);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  GdkGeometry limits{};
  limits.min_width = settings.min_width;
  limits.min_height = settings.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (settings.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  operations.set_parent(GTK_WINDOW(window), settings.label);

  WebKitWebView* view = make_web_view(context, invoke_key, bridge, window, automation);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, app_page_url(settings.page).c_str());
  gtk_widget_show_all(window);
}

}  // namespace zarvo::host
