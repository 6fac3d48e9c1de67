#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lib/settings.h"
#include "support/pdf_fixtures.h"
#include "support/test_support.h"

namespace zarvo::test {

// Settings whose interpreter is the given program.
Settings with_python(const std::string& interpreter);


// The two ways a page tool can do its work: its script on Debian's
// interpreter, or in-process after the script failed for want of pikepdf.
enum class ToolPath { script, in_process };
Settings settings_for(ToolPath path, const Scratch& scratch);
std::string tool_path_name(const testing::TestParamInfo<ToolPath>& info);

// One fixture page showing `text`, with a media box other than Letter when given.
FixturePage page(const std::string& text, std::vector<double> media_box = {0, 0, 612, 792}, int rotate = 0);

// Three pages "Page 1" to "Page 3" whose page 1 holds a link to page 2, and
// whose outline entry and open action point at page 2: page 2 is reachable
// from outside its own page.
void make_linked_pdf(const std::string& path);

// A two-page form as a viewer leaves it after filling it in: a text field
// "name" on page 1 holding `name` and "city" on page 2 holding `city`, whose
// appearances draw with the font /Helv that only the form's default
// resources (/AcroForm /DR) hold, and /NeedAppearances set; page 1 also
// links to page 2. Each page shows "Form page N". The name field's
// appearance may show an older text than its value (`name_shown`), as an
// appearance left stale by a viewer that relies on /NeedAppearances.
void make_filled_form(const std::string& path, const std::string& name, const std::string& city,
                      const std::string& name_shown = "");

// A PDF whose catalog has no page tree.
void make_pdf_without_page_tree(const std::string& path);

// True when any string or (decoded) stream of the file holds the text.
bool pdf_contains_text(const std::string& path, const std::string& text);

// The version the file's header declares ("1.5").
std::string pdf_version(const std::string& path);

}  // namespace zarvo::test
