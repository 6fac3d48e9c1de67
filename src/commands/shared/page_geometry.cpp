/*
 * Works out how a page looks on screen from its dictionary. Each attribute is searched for from
 * the page up through its parents, boxes are put in corner order and clipped, and shown_page
 * combines the resulting box with the turns into a size and a matrix. Missing or malformed values
 * fall back to defaults instead of failing.
 */
#include "commands/shared/page_geometry.h"

#include <algorithm>
#include <set>
#include <vector>

namespace zarvo {

QPDFObjectHandle inherited_attribute(QPDFObjectHandle page, const char* key) {
  std::set<QPDFObjGen> seen;
  for (auto node = page; node.isDictionary(); node = node.getKey("/Parent")) {
    // A /Parent chain that loops back to a visited object ends here, as if nothing was found.
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    auto value = node.getKey(key);
    if (!value.isNull()) return value;
  }
  return QPDFObjectHandle::newNull();
}

std::optional<Box> read_box(QPDFObjectHandle value) {
  if (!value.isArray()) return std::nullopt;
  std::vector<double> numbers;
  for (auto& item : value.aitems())
    if (item.isNumber()) numbers.push_back(item.getNumericValue());
  if (numbers.size() != 4) return std::nullopt;
  return Box{std::min(numbers[0], numbers[2]), std::min(numbers[1], numbers[3]), std::max(numbers[0], numbers[2]),
             std::max(numbers[1], numbers[3])};
}

Box visible_box(QPDFObjectHandle page) {
  Box media = read_box(inherited_attribute(page, "/MediaBox")).value_or(Box{0, 0, 612, 792});
  auto crop = read_box(inherited_attribute(page, "/CropBox"));
  if (!crop) return media;
  Box clipped{std::max(crop->llx, media.llx), std::max(crop->lly, media.lly), std::min(crop->urx, media.urx),
              std::min(crop->ury, media.ury)};
  // A crop box from x 700 to 800 on a 612-wide media box clips to width -88, so the media box is
  // used.
  return clipped.width() > 0 && clipped.height() > 0 ? clipped : media;
}

int quarter_turns(QPDFObjectHandle page) {
  auto rotate = inherited_attribute(page, "/Rotate");
  if (!rotate.isInteger()) return 0;
  long long degrees = rotate.getIntValue() % 360;
  // C++ keeps the sign in %, so -90 becomes 270, three turns.
  if (degrees < 0) degrees += 360;
  return degrees % 90 == 0 ? static_cast<int>(degrees / 90) : 0;
}

ShownPage shown_page(QPDFObjectHandle page) {
  const Box b = visible_box(page);
  const double w = b.width(), h = b.height();
  // A reader turns the page clockwise; upright coordinates turn back the
  // other way, from the box corner that is shown at the lower left.
  switch (quarter_turns(page)) {
    // For a 612 by 792 box at the origin, upright (792, 0) maps to (612, 792).
    case 1: return {h, w, {0, 1, -1, 0, b.urx, b.lly}};
    case 2: return {w, h, {-1, 0, 0, -1, b.urx, b.ury}};
    case 3: return {h, w, {0, -1, 1, 0, b.llx, b.ury}};
    default: return {w, h, {1, 0, 0, 1, b.llx, b.lly}};
  }
}

}  // namespace zarvo
