#pragma once

#include <functional>

namespace zarvo::host {

// Runs `task` on the GTK main loop, where every GTK and WebKit call must
// happen. Safe to call from any thread; a task that throws is dropped
// quietly, so nothing escapes into the loop. Tasks still queued when the
// loop has ended never run.
void post_to_main_loop(std::function<void()> task);

}  // namespace zarvo::host
