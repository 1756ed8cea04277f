#pragma once

// A number of hours as a short text for people: "30 sec", "1.5 h", "4.2 d",
// "1.37 mon", "1 y", "∞".

#include <string>

namespace mivor::core {

// hours in seconds (whole), minutes, hours, days, months (1/12 of 365.25
// days) or years (365.25 days), whichever comes first by size, or "∞" from
// 170 years on. The number has one decimal from 2 on and two below 2, rounded
// from the double's exact value with halves up (1.125 gives "1.13"), without
// trailing zeros. The sign is "-" for negative hours and, with showPlusSign,
// "+" for positive ones. NaN gives "NaN mon".
std::string formatDuration(double hours, bool showPlusSign = false);

}  // namespace mivor::core
