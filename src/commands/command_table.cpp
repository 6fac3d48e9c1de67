/*
 * Joins the command lists of the separate units into one table, built on the first call and shared
 * by later ones.
 */
#include <vector>

#include "commands/units.h"

namespace zarvo {

std::span<const CommandSpec> command_table() {
  // A function-local static is initialised once, even when threads race for the first call, and
  // lives until the program exits, so the returned span stays valid.
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> all;
    // Entries keep the order of this list. A unit left out here contributes nothing to the table.
    for (auto unit : {
             utility_commands(),
             pdf_merge_commands(),
             pdf_split_commands(),
             pdf_extract_pages_commands(),
             pdf_remove_pages_commands(),
             pdf_organize_commands(),
             pdf_compress_commands(),
             pdf_repair_commands(),
             pdf_crop_commands(),
             pdf_edit_commands(),
             pdf_page_numbers_commands(),
             pdf_watermark_commands(),
             pdf_sign_commands(),
             pdf_redact_commands(),
             pdf_protect_commands(),
             pdf_unlock_commands(),
             images_to_pdf_commands(),
             pdf_to_images_commands(),
             html_to_pdf_commands(),
             pdf_to_pdfa_commands(),
             pdf_compare_commands(),
             pdf_thumbnails_commands(),
             pdf_preview_commands(),
             auth_commands()
         })
      all.insert(all.end(), unit.begin(), unit.end());
    return all;
  }();
  return table;
}

}  // namespace zarvo
