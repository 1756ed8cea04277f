#pragma once

#include <cstdint>
#include <vector>

namespace mivor::db {

// The contents of a BLOB column, byte by byte.
using Bytes = std::vector<std::uint8_t>;

}  // namespace mivor::db
