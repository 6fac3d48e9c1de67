#pragma once

#include "lib/settings.h"

namespace zarvo {

// The program: the compiled-in configuration and front end, the command
// dispatcher as the handler of every invoke call, the system's URL handler;
// with "--automation" on the command line, driven by a WebDriver
// (HostSetup::automation). Other arguments are ignored. Returns never: exit
// code 0 when the window is closed, 101 on a start-up failure. The program
// runs with the compiled-in settings; test programs pass others.
[[noreturn]] void run(int argc, char** argv, Settings settings = {});

}  // namespace zarvo
