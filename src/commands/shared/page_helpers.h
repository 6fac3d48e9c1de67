#pragma once

// Running several page-drawing scripts side by side, as many at once as the
// machine has cores, whatever number of calls asks for them.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "lib/process.h"
#include "lib/result.h"
#include "lib/settings.h"

namespace zarvo {

// The number of helpers that may draw pages at the same time: one per core.
unsigned page_helper_slots();

// Runs one script that draws a whole document with processes of its own
// (shared/page_workers.py), once helper slots are free for them: as many
// as are free when the first one is, up to `workers`, so that a burst of
// requests never runs more of them than there are cores; `args_for(n)` gives
// the script's arguments for n processes. A request on `stop` ends it, also
// while it waits (the result then says it was stopped).
Result<ProcessResult> run_page_workers_script(const std::string& python, const std::string& script,
                                              unsigned workers,
                                              const std::function<std::vector<std::string>(unsigned)>& args_for,
                                              std::stop_token stop);

// One page image the long-lived helpers were asked for, and how it came out.
struct PageImageAnswer {
  enum class Kind {
    image,        // png, width, height and document_pages are set
    no_such_page, // past the document's end; document_pages is set
    failed,       // error: what the helper reported
    time_limit,   // error: the message naming the page
    not_started,  // error: the system's text of why python could not start
    cancelled,
  };
  Kind kind = Kind::cancelled;
  std::uint32_t page = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t document_pages = 0;
  std::string png;
  std::string error;
};

// Which helpers draw a page: those for the pages the user looks at run at
// the window's own priority, those for pages drawn ahead (out of view) yield
// to everything else on the machine.
enum class PageLane { in_view, ahead };

// Draws `pages` of the PDF at `file_path`, each `width` pixels wide, with
// the long-lived helpers of `lane`: each reading page requests on a pipe and
// answering each page as soon as it is drawn, keeping the documents it
// opened while the same files are asked for (an idle helper that has the
// file open takes its pages first, so the next screen on the same file finds
// it warm). Helpers start one at a time per lane. Pages are taken in the
// order asked (the screens ask for those in view first), in-view pages
// before pages drawn ahead when the cores are all drawing, within the same
// per-page time limit and per-helper memory bound as the scripts; a helper
// over the time limit, or gone, is replaced by a fresh one. A request on
// `stop` answers the pages not yet drawn as cancelled at once; a page being
// drawn is given a moment to finish (its helper is kept warm; longer in
// view), then its helper is killed. Helpers idle for a while end; so do all
// of them with the program. The answers are in the order of `pages`.
std::vector<PageImageAnswer> draw_page_images(const Settings& settings, const std::string& file_path,
                                              std::uint32_t width, const std::vector<std::uint32_t>& pages,
                                              PageLane lane, std::stop_token stop);

// Ends the helpers that wait for work now and waits until they are gone
// (for tests that count the processes left).
void end_idle_page_helpers();

}  // namespace zarvo
