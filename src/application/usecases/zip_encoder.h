#pragma once

// A ZIP archive built in memory (libzip), for the log export.

#include <string>
#include <vector>

namespace mivor::app {

struct ZipEntry {
    // The entry's UTF-8 name inside the archive, "folder/file.log".
    std::string name;
    std::string bytes;
};

// The bytes of an archive holding the entries in order, each compressed with
// DEFLATE and flagged as having a UTF-8 name. Without entries it is the
// 22-byte end-of-central-directory record alone: libzip writes nothing at all
// for an archive without entries, yet an empty archive is a valid answer.
// Throws StateError "Failed to encode ZIP archive" when libzip fails or
// produces nothing. Any thread.
std::string encodeZip(const std::vector<ZipEntry>& entries);

}  // namespace mivor::app
