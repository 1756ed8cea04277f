#pragma once

// Bytes from the operating system's random source, for identifiers and
// secrets (UUIDs, PKCE verifiers). Not for simulation: use Randomness there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mivor::core {

// Fills the buffer with bytes from getrandom(2), waiting for the kernel's pool
// to be initialised if needed. Throws PlainException when the system refuses.
// Safe on any thread.
void fillSecureRandom(std::span<std::uint8_t> buffer);

// count bytes from the system's random source; see fillSecureRandom.
std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

}  // namespace mivor::core
