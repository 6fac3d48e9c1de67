// A page as a reader shows it: its visible box and its quarter turns, read
// through the page tree as readers do.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <optional>

namespace zarvo {

// A rectangle in a page's own coordinates, corners in order.
struct Box {
  double llx, lly, urx, ury;
  double width() const { return urx - llx; }
  double height() const { return ury - lly; }
};

// A page attribute, looked up the page tree as PDF readers do for the
// inheritable ones.
QPDFObjectHandle inherited_attribute(QPDFObjectHandle page, const char* key);

// A box array: its numbers (other elements skipped), exactly four of them.
std::optional<Box> read_box(QPDFObjectHandle value);

// The part of the page a viewer shows (and page images are made of): the
// crop box clipped to the media box, or the media box. A page without a
// usable media box is taken as Letter, as readers do.
Box visible_box(QPDFObjectHandle page);

// Clockwise quarter turns the page is shown with (an invalid /Rotate shows
// upright).
int quarter_turns(QPDFObjectHandle page);

// The page as shown: its size in points after the turn, and the matrix
// (a b c d e f, as for `cm`) from upright coordinates on it, origin at its
// shown lower-left corner, to the page's own coordinates.
struct ShownPage {
  double width, height;
  std::array<double, 6> matrix;
};
ShownPage shown_page(QPDFObjectHandle page);

}  // namespace zarvo
