#include "core/period_keys.h"

#include "core/clock.h"

#include <fmt/format.h>

namespace mivor::core {

std::string localDayKey(UtcMicros instant) {
    const CivilDateTime civil = localCivil(instant);
    return fmt::format("{:04}{:02}{:02}", civil.year, civil.month, civil.day);
}

std::string localMonthKey(UtcMicros instant) {
    const CivilDateTime civil = localCivil(instant);
    return fmt::format("{:04}{:02}", civil.year, civil.month);
}

std::string utcMonthKey(UtcMicros instant) {
    const CivilDateTime civil = utcCivil(instant);
    return fmt::format("{:04}{:02}", civil.year, civil.month);
}

}  // namespace mivor::core
