/*
 * Declares the functions through which each tool unit hands over its table of commands, so that
 * code using the tables needs none of the units' own headers. A span is only a pointer and a
 * length: the CommandSpec array behind it must outlive every use, as one with static storage does.
 */
#pragma once

#include <span>

#include "lib/dispatcher.h"
#include "lib/utility_commands.h"

// Each tool unit lists the commands it provides.
namespace zarvo {

// The const elements let a caller read the specs but not change them through the span.
std::span<const CommandSpec> pdf_merge_commands();
std::span<const CommandSpec> pdf_split_commands();
std::span<const CommandSpec> pdf_extract_pages_commands();
std::span<const CommandSpec> pdf_remove_pages_commands();
std::span<const CommandSpec> pdf_organize_commands();
std::span<const CommandSpec> pdf_compress_commands();
std::span<const CommandSpec> pdf_repair_commands();
std::span<const CommandSpec> pdf_crop_commands();
std::span<const CommandSpec> pdf_edit_commands();
std::span<const CommandSpec> pdf_page_numbers_commands();
std::span<const CommandSpec> pdf_watermark_commands();
std::span<const CommandSpec> pdf_sign_commands();
std::span<const CommandSpec> pdf_redact_commands();
std::span<const CommandSpec> pdf_protect_commands();
std::span<const CommandSpec> pdf_unlock_commands();
std::span<const CommandSpec> images_to_pdf_commands();
std::span<const CommandSpec> pdf_to_images_commands();
std::span<const CommandSpec> html_to_pdf_commands();
std::span<const CommandSpec> pdf_to_pdfa_commands();
std::span<const CommandSpec> pdf_compare_commands();
std::span<const CommandSpec> pdf_thumbnails_commands();
std::span<const CommandSpec> pdf_preview_commands();
std::span<const CommandSpec> auth_commands();

}  // namespace zarvo
