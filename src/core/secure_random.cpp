#include "core/secure_random.h"

#include "core/errors.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace mivor::core {

void fillSecureRandom(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // getrandom returns at most 32 MiB per call and may be interrupted by a
        // signal before it has written anything, so loop until all is filled.
        const ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            throw PlainException("getrandom failed: " + std::string(std::strerror(error)));
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    fillSecureRandom(bytes);
    return bytes;
}

}  // namespace mivor::core
