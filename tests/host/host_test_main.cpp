// zarvo-host-test: the real window host serving the test pages of
// tests/host/pages instead of the front end, with the program's dispatcher
// plus a few test commands. The page runs one scenario, reports its findings
// through the bridge (printed as "REPORT <json>" on stdout) and closes the
// window. Test builds only: the shipped program has none of these switches.
//
//   zarvo-host-test [--page PAGE] [--fail-context-build] [--system-opener]
//                   [--automation]
//
//   --page PAGE            start page relative to the app origin
//                          (default "index.html")
//   --fail-context-build   the application context build throws
//   --system-opener        URLs go to the system's default handler instead of
//                          being recorded for "test_opened_urls"
//   --automation           the program's automation mode, as with `zarvo`

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_context.h"
#include "lib/dispatcher.h"
#include "lib/host/app_host.h"
#include "lib/host/main_loop.h"

namespace zarvo::config {
AssetTable test_page_assets();  // generated from tests/host/pages
}

namespace {

using zarvo::CommandCall;
using zarvo::Json;
using zarvo::Reply;

void print_line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// ---- Dialog responder -------------------------------------------------------
// Answers the native dialogs the host shows, as the page planned it with
// "test_dialog_plan", and logs what each dialog looked like.

std::deque<Json> dialog_plan;
Json dialog_log = Json::array();

Json describe_filter(GtkFileFilter* filter) {
  Json accepts = Json::array();
  for (const char* name : {"doc.pdf", "DOC.PDF", "photo.jpg", "notes.txt"}) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    if (gtk_file_filter_filter(filter, &info)) accepts.push_back(name);
  }
  const char* name = gtk_file_filter_get_name(filter);
  return {{"name", name ? name : ""}, {"accepts", accepts}};
}

Json describe_dialog(GtkWidget* dialog) {
  Json entry;
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  entry["title"] = title ? title : "";
  if (GTK_IS_MESSAGE_DIALOG(dialog)) {
    gchar* text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
    entry["kind"] = "message";
    entry["text"] = text ? text : "";
    entry["question"] = type == GTK_MESSAGE_QUESTION;
    g_free(text);
  } else if (GTK_IS_FILE_CHOOSER(dialog)) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const bool save = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
    entry["kind"] = "file";
    entry["action"] = save ? "save" : "open";
    entry["multiple"] = static_cast<bool>(gtk_file_chooser_get_select_multiple(chooser));
    entry["overwriteConfirmation"] = static_cast<bool>(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
    if (save) {
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      entry["currentName"] = name ? name : "";
      g_free(name);
    }
    Json filters = Json::array();
    GSList* list = gtk_file_chooser_list_filters(chooser);
    for (GSList* item = list; item; item = item->next) filters.push_back(describe_filter(GTK_FILE_FILTER(item->data)));
    g_slist_free(list);
    entry["filters"] = filters;
  } else {
    entry["kind"] = "other";
  }
  return entry;
}

int response_id(const std::string& name) {
  if (name == "ok") return GTK_RESPONSE_OK;
  if (name == "accept") return GTK_RESPONSE_ACCEPT;
  return GTK_RESPONSE_CANCEL;
}

// Responding may run a nested loop (the question whether to replace a file),
// so each answer gets a source of its own, leaving the responder's timer
// free to answer the nested dialog.
struct PendingAnswer {
  GtkWidget* dialog;
  int response;
  std::vector<std::string> select;
  int ticks = 0;
};

gboolean answer_tick(gpointer data) {
  auto* pending = static_cast<PendingAnswer*>(data);
  if (!pending->select.empty()) {
    // The chooser selects files only once their folder has loaded, and each
    // single selection by program replaces the previous one: so repeat until
    // one file shows the folder has loaded, then select all and drop the
    // files not asked for.
    // All files of one answer share a folder.
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(pending->dialog);
    const std::set<std::string> wanted(pending->select.begin(), pending->select.end());
    std::set<std::string> selected;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item; item = item->next) selected.insert(static_cast<const char*>(item->data));
    g_slist_free_full(files, g_free);
    if (selected != wanted && ++pending->ticks < 600) {
      if (selected.empty()) {
        gtk_file_chooser_select_filename(chooser, pending->select.front().c_str());
      } else {
        gtk_file_chooser_select_all(chooser);
        for (const std::string& path : selected)
          if (!wanted.count(path)) gtk_file_chooser_unselect_filename(chooser, path.c_str());
      }
      return G_SOURCE_CONTINUE;
    }
  }
  gtk_dialog_response(GTK_DIALOG(pending->dialog), pending->response);
  return G_SOURCE_REMOVE;
}

gboolean responder_tick(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (!GTK_IS_DIALOG(widget) || !gtk_widget_get_visible(widget) || g_object_get_data(G_OBJECT(widget), "answered"))
      continue;
    if (dialog_plan.empty()) continue;
    g_object_set_data(G_OBJECT(widget), "answered", GINT_TO_POINTER(1));
    dialog_log.push_back(describe_dialog(widget));
    Json answer = dialog_plan.front();
    dialog_plan.pop_front();
    auto* pending = new PendingAnswer{GTK_WIDGET(g_object_ref(widget)), response_id(answer.value("response", "")), {}};
    if (answer.contains("select")) pending->select = answer["select"].get<std::vector<std::string>>();
    g_timeout_add_full(G_PRIORITY_DEFAULT, 50, answer_tick, pending, [](gpointer data) {
      auto* pending = static_cast<PendingAnswer*>(data);
      g_object_unref(pending->dialog);
      delete pending;
    });
  }
  g_list_free(windows);
  return G_SOURCE_CONTINUE;
}

// ---- Test commands ----------------------------------------------------------

std::vector<std::string> opened_urls;

void close_main_window() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* child = GTK_IS_BIN(item->data) ? gtk_bin_get_child(GTK_BIN(item->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) gtk_window_close(GTK_WINDOW(item->data));
  }
  g_list_free(windows);
}

// Test commands run on the main thread, where the bridge hands calls over;
// the ones that stand for asynchronous commands answer from threads of
// their own.
bool handle_test_command(CommandCall& call) {
  const Json args = std::holds_alternative<Json>(call.payload) ? std::get<Json>(call.payload) : Json(nullptr);
  if (call.name == "test_report") {
    print_line("REPORT " + zarvo::to_json_text(args));
    call.reply(Reply::success(nullptr));
  } else if (call.name == "test_echo") {
    std::thread([reply = call.reply, args] { reply(Reply::success(Json{{"echo", args}})); }).detach();
  } else if (call.name == "test_fail") {
    std::thread([reply = call.reply, args] { reply(Reply::failure(args.value("message", ""))); }).detach();
  } else if (call.name == "test_block") {
    // Holds its call forever on a worker thread; returns once that thread
    // runs, so the page's next call finds it running.
    auto started = std::make_shared<std::promise<void>>();
    std::thread([reply = call.reply, started] {
      print_line("BLOCKING");
      started->set_value();
      std::mutex never;
      std::unique_lock<std::mutex> lock(never);
      std::condition_variable().wait(lock, [] { return false; });
      reply(Reply::success(nullptr));
    }).detach();
    started->get_future().wait();
  } else if (call.name == "test_forbidden") {
    print_line("CALLED test_forbidden");
    call.reply(Reply::success(nullptr));
  } else if (call.name == "test_close_window") {
    call.reply(Reply::success(nullptr));
    zarvo::host::post_to_main_loop(close_main_window);  // after the reply, which is queued first
  } else if (call.name == "test_opened_urls") {
    call.reply(Reply::success(opened_urls));
  } else if (call.name == "test_dialog_plan") {
    for (const Json& answer : args.at("answers")) dialog_plan.push_back(answer);
    call.reply(Reply::success(nullptr));
  } else if (call.name == "test_dialog_log") {
    call.reply(Reply::success(dialog_log));
  } else {
    return false;
  }
  return true;
}

struct Options {
  std::string page = "index.html";
  bool fail_context_build = false;
  bool system_opener = false;
  bool automation = false;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--page" && i + 1 < argc)
      options.page = argv[++i];
    else if (arg == "--fail-context-build")
      options.fail_context_build = true;
    else if (arg == "--system-opener")
      options.system_opener = true;
    else if (arg == "--automation")
      options.automation = true;
    else
      throw std::invalid_argument("unknown argument " + arg);
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse_options(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarvo-host-test: %s\n", e.what());
    return 2;
  }

  auto dispatcher = std::make_shared<const zarvo::Dispatcher>();
  zarvo::host::HostSetup setup;
  setup.assets = zarvo::config::test_page_assets();
  setup.build_context = [options](zarvo::config::AssetTable assets) {
    if (options.fail_context_build) throw std::runtime_error("injected failure of the context build");
    zarvo::config::AppContext context = zarvo::config::build_app_context(assets);
    context.config.windows.front().page = options.page;
    return context;
  };
  setup.commands = [dispatcher](CommandCall call) {
    return handle_test_command(call) || dispatcher->dispatch(std::move(call));
  };
  if (!options.system_opener)
    setup.launch_url = [](const std::string& url, std::function<void(std::optional<std::string>)> done) {
      opened_urls.push_back(url);
      done(std::nullopt);
    };
  setup.automation = options.automation;
  g_timeout_add(50, responder_tick, nullptr);
  zarvo::host::run_app(std::move(setup));
}
