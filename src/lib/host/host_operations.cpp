/*
 * Answers the page's requests for file choosers, message boxes and opening URLs. A request first
 * passes the capability check for the window label given to set_parent, then goes to the handler
 * for its name, which reads its arguments before it shows or starts anything. In automation mode
 * the dialog handlers then answer at once from the script. Otherwise they show a GTK dialog and
 * return, and a copy of the reply sink waits in the dialog's signal data until the response
 * arrives. Exceptions thrown while a handler runs become failure replies in run, but the later
 * callbacks are outside that net and catch their own.
 */
#include "lib/host/host_operations.h"

#include <cctype>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zarvo::host {

namespace {

using namespace config::host_operation;

// Reads a host operation's arguments, with the same message forms as the
// program's commands.
class OperationArgs {
 public:
  OperationArgs(std::string_view operation, const Json& args) : operation_(operation), args_(args) {}

  // An argument that is missing, one that is null and an args value that is no object all read as
  // absent. The pointer refers into the caller's JSON, so it is valid only as long as that is.
  const Json* find(const char* key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() || it->is_null() ? nullptr : &*it;
  }

  std::string text(const char* key) const {
    const Json* value = find(key);
    if (!value) throw std::invalid_argument("command " + std::string(operation_) + " missing required key " + key);
    return text_of(key, *value);
  }

  std::optional<std::string> optional_text(const char* key) const {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    return text_of(key, *value);
  }

  // Absent means false, but a value of another type is an error: "multiple": 1 is rejected instead
  // of being read as true.
  bool flag(const char* key) const {
    const Json* value = find(key);
    if (!value) return false;
    if (!value->is_boolean()) throw invalid(key, "expected a boolean");
    return value->get<bool>();
  }

  struct Filter {
    std::string name;
    std::vector<std::string> extensions;
  };

  std::vector<Filter> filters() const {
    std::vector<Filter> filters;
    const Json* list = find("filters");
    if (!list) return filters;
    if (!list->is_array()) throw invalid("filters", "expected a list");
    for (const Json& item : *list) {
      // Presence is tested before each lookup because operator[] on a const Json must not be given
      // a missing key.
      if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("extensions") ||
          !item["extensions"].is_array())
        throw invalid("filters", "expected {name, extensions} records");
      Filter filter{item["name"].get<std::string>(), {}};
      for (const Json& extension : item["extensions"]) {
        if (!extension.is_string()) throw invalid("filters", "expected extensions as strings");
        filter.extensions.push_back(extension.get<std::string>());
      }
      filters.push_back(std::move(filter));
    }
    return filters;
  }

 private:
  std::string text_of(const char* key, const Json& value) const {
    if (!value.is_string()) throw invalid(key, "expected a string");
    return value.get<std::string>();
  }

  // Returns the exception instead of throwing it, so call sites read as a throw. A non-boolean
  // "multiple" gives: invalid args `multiple` for command `plugin:dialog|open`: expected a
  // boolean.
  std::invalid_argument invalid(const char* key, const char* reason) const {
    return std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + std::string(operation_) +
                                 "`: " + reason);
  }

  // Both members only refer to the caller's data, so a reader must stay inside the handler call
  // and never be captured by a callback.
  std::string_view operation_;
  const Json& args_;
};

// "pdf" -> "*.[pP][dD][fF]": GTK matches patterns case-sensitively, and
// "REPORT.PDF" is as much a PDF as "report.pdf".
std::string extension_pattern(const std::string& extension) {
  // A lone star stays as it is, because "*.*" would leave out files without a dot in their name.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // The unsigned type matters: std::isalpha is undefined for the negative values a plain char can
  // hold. Characters that are no letters are copied unchanged, so "mp3" becomes "*.[mM][pP]3".
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<OperationArgs::Filter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

// The shape follows the request, not the selection: with `multiple`, one chosen file still gives a
// list of one. The JSON takes copies of the paths, so GTK's strings, and for a list its nodes too,
// are freed here.
Json chosen_files(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    gchar* path = gtk_file_chooser_get_filename(chooser);
    Json result = path ? Json(path) : Json(nullptr);
    g_free(path);
    return result;
  }
  Json paths = Json::array();
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) paths.push_back(static_cast<const char*>(item->data));
  g_slist_free_full(files, g_free);
  return paths;
}

// Shows a file chooser without blocking the loop and answers when it closes.
void show_chooser(GtkFileChooserNative* chooser, bool multiple, const ReplySink& reply) {
  struct State {
    ReplySink reply;
    bool multiple;
  };
  // The handler is a plain C callback and cannot capture, so what it needs travels in a
  // heap-allocated State. The reply has to be copied into it because this function returns long
  // before the user answers. GLib calls the deleter when the connection goes away, so the handler
  // must not delete the State itself.
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* state = static_cast<State*>(data);
        try {
          Json result = response == GTK_RESPONSE_ACCEPT ? chosen_files(GTK_FILE_CHOOSER(dialog), state->multiple)
                                                        : Json(nullptr);
          state->reply(Reply::success(result));
        } catch (...) {  // nothing may escape into GTK
        }
        // Drops the reference that gtk_file_chooser_native_new gave to the caller, so the chooser
        // must not be used after show_chooser by anyone who holds no reference of their own.
        g_object_unref(dialog);  // the emission keeps it alive until the handlers are done
      }),
      new State{reply, multiple}, [](gpointer data, GClosure*) { delete static_cast<State*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// A bare name only pre-fills the name field; a path also opens its folder;
// an existing folder just opens.
void apply_default_path(GtkFileChooser* chooser, const std::string& default_path) {
  if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
    GFile* folder = g_file_new_for_path(default_path.c_str());
    gtk_file_chooser_set_current_folder_file(chooser, folder, nullptr);
    g_object_unref(folder);
    return;
  }
  // For "reports/may.pdf" the folder becomes "reports" and the name field "may.pdf"; for "may.pdf"
  // alone the folder is left as the chooser has it.
  gchar* name = g_path_get_basename(default_path.c_str());
  if (default_path.find('/') != std::string::npos) {
    gchar* parent = g_path_get_dirname(default_path.c_str());
    GFile* folder = g_file_new_for_path(parent);  // relative paths resolve against the working folder
    gtk_file_chooser_set_current_folder_file(chooser, folder, nullptr);
    g_object_unref(folder);
    g_free(parent);
  }
  gtk_file_chooser_set_current_name(chooser, name);
  g_free(name);
}

}  // namespace

std::string not_allowed_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

void HostOperations::run(std::string_view operation, const Json& args, const ReplySink& reply) {
  // Checked before any argument is read, so a window without the grant learns nothing about the
  // arguments and no handler starts.
  if (!context_.capabilities.allows(operation, window_label_)) {
    reply(Reply::failure(not_allowed_message(operation)));
    return;
  }
  // Covers bad arguments and errors from the scripted answers. An operation that is granted but
  // has no branch here gets the same refusal as one that is not granted.
  try {
    if (operation == dialog_open)
      open_file(operation, args, reply);
    else if (operation == dialog_save)
      save_file(operation, args, reply);
    else if (operation == dialog_message)
      message(operation, args, reply, false);
    else if (operation == dialog_confirm)
      message(operation, args, reply, true);
    else if (operation == opener_open_url)
      open_url(operation, args, reply);
    else
      reply(Reply::failure(not_allowed_message(operation)));
  } catch (const std::exception& e) {
    reply(Reply::failure(e.what()));
  }
}

void HostOperations::open_file(std::string_view operation, const Json& args, const ReplySink& reply) {
  OperationArgs read(operation, args);
  const bool multiple = read.flag("multiple");
  const auto filters = read.filters();
  // Placed after the argument checks, so a malformed call fails in automation mode just as it does
  // with real dialogs.
  if (scripted_) return reply(Reply::success(scripted_->answer("open", args)));
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(multiple ? "Open Files" : "Open File", parent_, GTK_FILE_CHOOSER_ACTION_OPEN,
                                  nullptr, nullptr);
  // The same flag goes to show_chooser below; the two must agree, or several selected files would
  // be reported as one path.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  add_filters(GTK_FILE_CHOOSER(chooser), filters);
  show_chooser(chooser, multiple, reply);
}

void HostOperations::save_file(std::string_view operation, const Json& args, const ReplySink& reply) {
  OperationArgs read(operation, args);
  const auto filters = read.filters();
  const auto default_path = read.optional_text("defaultPath");
  if (scripted_) return reply(Reply::success(scripted_->answer("save", args)));
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Save File", parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  add_filters(GTK_FILE_CHOOSER(chooser), filters);
  // An empty path is skipped because g_path_get_basename turns it into ".", which would land in
  // the name field.
  if (default_path && !default_path->empty()) apply_default_path(GTK_FILE_CHOOSER(chooser), *default_path);
  show_chooser(chooser, false, reply);
}

// Serves both box kinds: `confirm` selects the icon, the buttons, the scripted answer's name and
// the type of the reply. A missing text shows an empty box, while one that is no string is
// rejected.
void HostOperations::message(std::string_view operation, const Json& args, const ReplySink& reply, bool confirm) {
  OperationArgs read(operation, args);
  const std::string text = read.optional_text("message").value_or("");
  if (scripted_) return reply(Reply::success(scripted_->answer(confirm ? "confirm" : "message", args)));
  // The page's text is passed as an argument to "%s", never as the format itself, so a message
  // such as "100%s done" appears literally.
  GtkWidget* dialog = gtk_message_dialog_new(parent_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), context_.config.identity.product_name.c_str());
  struct State {
    ReplySink reply;
    bool confirm;
  };
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
        auto* state = static_cast<State*>(data);
        try {
          // Only the OK button counts as true; Cancel, Escape and closing the box all give false.
          // A plain message answers null whatever the response was.
          state->reply(Reply::success(state->confirm ? Json(response == GTK_RESPONSE_OK) : Json(nullptr)));
        } catch (...) {  // nothing may escape into GTK
        }
        // A GtkDialog is a toplevel window that GTK itself holds, so it is destroyed, where the
        // native chooser is unreferenced.
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      new State{reply, confirm}, [](gpointer data, GClosure*) { delete static_cast<State*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

void HostOperations::open_url(std::string_view operation, const Json& args, const ReplySink& reply) {
  OperationArgs read(operation, args);
  const std::string url = read.text("url");
  // The scope decides on the complete URL before the launcher sees it, in automation mode too, so
  // a refused URL is not recorded either.
  if (!context_.capabilities.opener_scope.allows(url)) {
    reply(Reply::failure("Not allowed to open url " + url));
    return;
  }
  // The sink is captured by value because the launcher may report back after this call has
  // returned.
  launcher_(url, [reply](std::optional<std::string> error) {
    reply(error ? Reply::failure(*error) : Reply::success(nullptr));
  });
}

UrlLauncher recording_url_launcher(ScriptedDialogs& scripted) {
  // Holds a reference, so `scripted` must outlive the launcher and its copies. `done` runs before
  // the launcher returns, unlike with the system launcher.
  return [&scripted](const std::string& url, std::function<void(std::optional<std::string>)> done) {
    scripted.log_opened_url(url);
    done(std::nullopt);
  };
}

UrlLauncher system_url_launcher() {
  return [](const std::string& url, std::function<void(std::optional<std::string>)> done) {
    using Done = std::function<void(std::optional<std::string>)>;
    GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
    // Asynchronous: finding and starting the handler may take a while (or a
    // D-Bus activation), and the window must stay responsive meanwhile.
    g_app_info_launch_default_for_uri_async(
        url.c_str(), G_APP_LAUNCH_CONTEXT(launch), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          // Takes back the callback allocated for this launch, so it is freed on each way out,
          // even if it throws.
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          GError* error = nullptr;
          const bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
          std::optional<std::string> failure;
          // The text is copied into the optional before g_clear_error frees the GError that owns
          // it.
          if (!launched) failure = error ? error->message : "the URL could not be opened";
          g_clear_error(&error);
          try {
            (*done)(std::move(failure));
          } catch (...) {  // nothing may escape into GIO
          }
        },
        new Done(std::move(done)));
    g_object_unref(launch);
  };
}

}  // namespace zarvo::host
