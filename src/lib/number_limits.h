#pragma once

// How large the numbers the user gives may be before they are refused: a
// value past these limits is no size or position anyone meant, and an
// infinite one would be written into the file as "inf", which no PDF
// reader takes.

#include <cmath>

namespace zarvo {

// The largest size (of a font, in points) the tools write into a PDF: the
// largest real number every PDF reader must accept (PDF 1.x's limit).
inline constexpr double kLargestPdfNumber = 32767;

// The farthest a position given as a fraction of the page may lie, either
// way: a thousand page sizes off the page.
inline constexpr double kFarthestPageFraction = 1000;

// True for a finite value no farther from 0 than `limit`.
inline bool within_limit(double value, double limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

}  // namespace zarvo
