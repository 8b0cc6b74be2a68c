#pragma once

#include <string>

namespace vm {

// The value texts of the inspector's rows. Every conversion to a whole number cuts toward
// zero, so a value shows the step it has reached, never the next one; a percentage is cut
// with an allowance of a millionth of a percent, so a stored 0.58 (57.99… in binary) still
// reads "58%".

// The value's place within lo … hi as a whole percentage: 0.07 in 0 … 0.16 → "43%".
// `hi` must be greater than `lo`.
std::string pct(double value, double lo, double hi);
// A share as a whole percentage, cut toward zero: 1.236 → "123%".
std::string percentText(double value);
// A zoom level or cursor size with one decimal: 1.8 → "1.8×".
std::string levelText(double value);
// A width in whole pixels, rounded: 7.6 → "8 px".
std::string pixelText(double value);
// The whole part of a value: 12.9 → "12".
std::string wholeText(double value);
// The export progress label: 0.999 → "Exporting… 99%".
std::string exportProgressText(double progress);
// A segment's source range: 65.9, 70.2 → "01:05 – 01:10".
std::string timeRangeText(double start, double end);

}  // namespace vm
