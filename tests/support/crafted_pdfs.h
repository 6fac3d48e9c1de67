#pragma once

#include <cstddef>
#include <string>

// PDF files built by hand the way a hostile user would, to show that no tool
// crashes, hangs or reports success on them.
namespace zarvo::test {

// One page under a chain of `levels` nested /Pages nodes.
void make_deep_page_tree_pdf(const std::string& path, int levels);

// Two pages: "Form page" with one text field whose widget lies `levels`
// levels down the form's field tree (/Kids down, /Parent up; the widget is
// the last level), and an empty page.
void make_deep_field_tree_pdf(const std::string& path, int levels);

// Two empty pages and a chain of bookmarks "Level 1" ... `levels` levels
// deep, each leading to page 1.
void make_deep_outline_pdf(const std::string& path, int levels);

// One page whose dictionary leads into a chain of `links` arrays, each
// holding a reference to the next.
void make_deep_object_chain_pdf(const std::string& path, int links);

// `pages` pages, each written under a generation other than the 0 that every
// reference to it gives: a strict reader finds no page behind the
// references, a lenient one mends the file silently.
void make_pages_under_other_generations_pdf(const std::string& path, int pages);

// `pages` pages, and an update appended to the file that writes the last
// one again under generation 1 while every reference to it still says 0: a
// strict reader takes the newest entry and finds no page behind the
// reference; QPDF reads the older object instead.
void make_page_updated_under_another_generation_pdf(const std::string& path, int pages);

// Two /Kids entries of the root: a page, and a node whose /Kids point back
// at the root.
void make_looping_page_tree_pdf(const std::string& path);

// `pages` pages "Page 1" ... and, on page 1, an image of `bulk` random bytes
// that no writer can compress: a file whose copy needs that much room.
// Encrypted (AES-256) when a user password is given.
void make_bulky_pdf(const std::string& path, int pages, size_t bulk, const std::string& user_password = "");

// One page of a few kilobytes that keeps any renderer busy for minutes: it
// draws `draws` times a form whose content is `megabytes` MiB of white
// space, compressed twice.
void make_slow_to_draw_pdf(const std::string& path, int megabytes, int draws);

// One page "Bomb page" with a grey image whose data is two Flate layers
// over `decoded` zero bytes (a whole number of MiB): a few kilobytes for a
// gigabyte.
void make_flate_bomb_pdf(const std::string& path, size_t decoded);

// One page, its objects (and the catalog and page tree) kept in an object
// stream whose data goes on with `padding` zero bytes (a whole number of
// MiB) under two Flate layers.
void make_object_stream_bomb_pdf(const std::string& path, size_t padding);

// Two pages: a plain numbered one, then one that takes minutes to draw.
void make_plain_then_slow_pdf(const std::string& path);

// Two pages "Stamped one" and "Stamped two"; the first page's dictionary
// holds names with a stray "#" (not followed by two hex digits), as stamping
// programs write them: readers take them literally, QPDF warns of them.
void make_stray_hash_name_pdf(const std::string& path);

// `pages` pages "Page 1" ... encrypted with 128-bit RC4 (R3, empty user
// password) whose encryption dictionary then states /Length 0, the rest of
// the file intact: lenient readers (QPDF) fall back to a usable key length
// and read it, poppler refuses it as a wrong password.
void make_rc4_pdf_stating_zero_key_length(const std::string& path, int pages);

}  // namespace zarvo::test
