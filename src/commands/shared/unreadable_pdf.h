// Why a renderer drew no page: MuPDF opens a locked or unreadable file as a
// document without pages and reports no error, so a strict reader is asked.
#pragma once

#include <string>

namespace zarvo {

// "Không thể mở file: {}" with the strict reader's reason when it cannot read
// `path`, else `otherwise`.
std::string no_page_drawn_message(const std::string& path, const std::string& otherwise);

}  // namespace zarvo
