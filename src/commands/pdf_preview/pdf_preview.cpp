// read_pdf_preview: the chosen PDF for the screens' inline preview, as
// read_file_base64 gives it (same limit, same refusals), but with its large
// photos scaled down so that the web view's viewer does not decode them at
// full size. The file itself is never changed.
#include "commands/pdf_preview/preview_copy.h"
#include "commands/units.h"
#include "lib/format.h"
#include "lib/utility_commands.h"

namespace zarvo {
namespace {

Reply read_pdf_preview(const Args& args) {
  std::string path = args.path("filePath");
  std::optional<std::uint64_t> max_mb = args.optional_u64("maxSizeMb");
  auto bytes = read_file_within_limit(path, max_mb);
  if (!bytes) return Reply::failure(bytes.error());
  std::optional<std::string> copy = preview_copy(*bytes);
  return Reply::success(base64_text(copy ? *copy : *bytes));
}

// Asynchronous, unlike read_file_base64: scaling photos takes a few tenths
// of a second, which the window must not wait for.
constexpr CommandSpec kCommands[] = {
    {"read_pdf_preview", false, read_pdf_preview},
};

}  // namespace

std::span<const CommandSpec> pdf_preview_commands() { return kCommands; }

}  // namespace zarvo
