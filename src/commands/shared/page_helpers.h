#pragma once

// Running several page-drawing scripts side by side, as many at once as the
// machine has cores, whatever number of calls asks for them.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "lib/process.h"
#include "lib/result.h"

namespace zarvo {

// The number of helpers that may draw pages at the same time: one per core.
unsigned page_helper_slots();

// Runs `count` scripts at once, the k-th (from 0) with the arguments
// `args_for(k)`. Each waits for a free helper slot first (shared by every
// call of the program), so a burst of requests never runs more helpers than
// there are cores. The first failure stops the others (their work would be
// thrown away); so does a request on `stop`, also while waiting. Each result
// is that of its script, in the order of k.
std::vector<Result<ProcessResult>> run_page_scripts(const std::string& python, const std::string& script,
                                                    unsigned count,
                                                    const std::function<std::vector<std::string>(unsigned)>& args_for,
                                                    std::stop_source& stop);

}  // namespace zarvo
