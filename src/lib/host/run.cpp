/*
 * Fills a HostSetup and gives up control to run_app, which must never return because run is
 * declared [[noreturn]].
 */
#include "lib/host/run.h"

#include <memory>

#include "config/app_context.h"
#include "config/asset_table.h"
#include "lib/dispatcher.h"
#include "lib/host/app_host.h"

namespace zarvo {

void run(int argc, char** argv, Settings settings) {
  auto dispatcher = std::make_shared<const Dispatcher>(std::move(settings));
  host::HostSetup setup;
  setup.assets = config::app_assets();
  setup.build_context = config::build_app_context;
  // The captured shared_ptr keeps the dispatcher alive as long as any copy of this handler exists,
  // and all copies share its settings.
  setup.commands = [dispatcher](CommandCall call) { return dispatcher->dispatch(std::move(call)); };
  setup.automation = host::automation_requested(argc, argv);
  host::run_app(std::move(setup));
}

}  // namespace zarvo
