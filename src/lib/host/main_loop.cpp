/*
 * Queues a heap copy of the task as a one-shot GLib source; the destroy callback frees it, whether
 * or not the task threw.
 */
#include "lib/host/main_loop.h"

#include <glib.h>

namespace zarvo::host {

void post_to_main_loop(std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<Task*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
}

}  // namespace zarvo::host
