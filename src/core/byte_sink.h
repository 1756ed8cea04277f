#pragma once

#include <cstdint>
#include <span>

namespace mivor::core {

// Receives a stream of byte chunks, then one close. A chunk is only borrowed
// for the duration of add; a sink that keeps it copies it.
class ByteSink {
public:
    virtual ~ByteSink() = default;

    virtual void add(std::span<const std::uint8_t> chunk) = 0;
    virtual void close() = 0;
};

}  // namespace mivor::core
