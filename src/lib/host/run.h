#pragma once

namespace zarvo {

// The program: the compiled-in configuration and front end, the command
// dispatcher as the handler of every invoke call, the system's URL handler.
// Returns never: exit code 0 when the window is closed, 101 on a start-up
// failure.
[[noreturn]] void run();

}  // namespace zarvo
