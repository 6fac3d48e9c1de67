#include "lib/host/app_host.h"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <gtk/gtk.h>

#include "lib/host/main_window.h"
#include "lib/format.h"
#include "lib/fs_util.h"
#include "lib/leftovers.h"

namespace zarvo::host {

namespace {

constexpr size_t startup_stack_size = 8 * 1024 * 1024;
constexpr int fatal_exit_code = 101;

// 128 random bits as hex. The bridge script of the app's pages carries it;
// a page that does not know it cannot invoke anything.
std::string fresh_invoke_key() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fatal_stop(std::string("unable to draw the invoke key: ") + std::strerror(errno));
    filled += static_cast<size_t>(got);
  }
  return hex_text(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

struct StartupJob {
  std::function<config::AppContext(config::AssetTable)> build;
  config::AssetTable assets;
  std::optional<config::AppContext> context;
  std::string failure;
};

void* build_context_thread(void* data) {
  pthread_setname_np(pthread_self(), "app-context");
  auto* job = static_cast<StartupJob*>(data);
  try {
    job->context.emplace(job->build(job->assets));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// The context is built on a thread of its own with a large stack, and the
// main thread waits for it at once: the two never run at the same time, and
// the finished context is handed back by the join.
config::AppContext build_context_on_startup_thread(HostSetup& setup) {
  StartupJob job{std::move(setup.build_context), setup.assets, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, startup_stack_size);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  error = pthread_join(thread, nullptr);
  if (error != 0) fatal_stop(std::string("failed to wait for the start-up thread: ") + std::strerror(error));
  if (!job.context)
    fatal_stop("start-up thread stopped: " + job.failure +
               "\nthe generated application context failed during its creation");
  return std::move(*job.context);
}

}  // namespace

bool automation_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") return true;
  return false;
}

void fatal_stop(std::string_view message) noexcept {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(nullptr);
  _exit(fatal_exit_code);
}

std::string host_failure_message(std::string_view detail) {
  return "error while running the application: " + std::string(detail);
}

void run_app(HostSetup setup) {
  // Interrupted, the program ends its helpers and removes temporary files.
  leftovers::clean_up_on_termination_signals();
  // What a killed run of this program left in the temporary folder.
  TempDir::remove_abandoned();
  const std::string invoke_key = fresh_invoke_key();
  const config::AppContext context = build_context_on_startup_thread(setup);

  // The window's class (WM_CLASS on X11, the app id on Wayland) is the
  // application's identifier, the name of its desktop entry and icon: that is
  // how a desktop matches the window to its menu entry and dock icon.
  const std::string& identifier = context.config.identity.identifier;
  g_set_prgname(identifier.c_str());
  g_set_application_name(context.config.identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    fatal_stop(host_failure_message(std::string("cannot open display ") + (display ? display : "(none given)")));
  }
  // GDK would capitalise the class half of WM_CLASS ("Com.zarvo.app"); some
  // desktops match the entry's StartupWMClass against that half only.
  gdk_set_program_class(identifier.c_str());

  // The environment is read only in automation mode: a normal run never
  // answers a dialog by itself, whatever variables it inherits.
  std::optional<ScriptedDialogs> scripted;
  UrlLauncher launcher = setup.launch_url ? std::move(setup.launch_url) : system_url_launcher();
  if (setup.automation) {
    scripted.emplace(ScriptedDialogs::from_environment());
    launcher = recording_url_launcher(*scripted);
  }
  HostOperations operations(context, std::move(launcher), scripted ? &*scripted : nullptr);
  InvokeBridge bridge(invoke_key, std::move(setup.commands), operations);
  open_main_window(context, invoke_key, bridge, operations, setup.automation);
  gtk_main();

  // The window is closed. Commands may still be running on worker threads;
  // nothing waits for them and their answers are dropped, but their helper
  // programs end and their temporary files go.
  leftovers::clean_up_before_exit();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace zarvo::host
