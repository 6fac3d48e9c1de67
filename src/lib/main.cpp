// The program's entry: everything happens in run(), which ends the process.
// The environment is left as it is: a WebDriver that starts the program
// passes its own through.
#include <malloc.h>

#include "lib/host/run.h"

namespace {

// Replies carry whole files and page images as text of several megabytes,
// copied a few times on their way to the page. glibc raises its mmap
// threshold to the size of the largest such block once one is freed, after
// which every later copy comes from the heaps of the worker threads and is
// kept there after use: the program grew by tens of megabytes per preview
// and never shrank. A fixed threshold keeps large blocks in mappings of
// their own, returned to the system as soon as they are freed.
constexpr int kLargeBlockBytes = 1 << 20;

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
  zarvo::run(argc, argv);
}
