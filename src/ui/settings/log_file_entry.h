#pragma once

// One log file of the documents folder as the log viewer names it: the day
// of its name, the logger that wrote it and where it is.

#include "core/utc_time.h"

#include <cstddef>
#include <string>

namespace mivor::ui {

struct LogFileEntry {
    // Midnight UTC of the calendar date in the file name.
    core::UtcMicros date = 0;
    // The logger part of the name: "main", "backend" or another.
    std::string isolateName;
    // The file's full path.
    std::string filePath;

    // Equal when all three fields are, so a selection survives a new listing.
    friend bool operator==(const LogFileEntry&, const LogFileEntry&) = default;
};

// "LogFileEntry(date: 2024-03-02 00:00:00.000Z, isolateName: main, filePath: /p)".
std::string toString(const LogFileEntry& entry);

// Combines the hashes of the three fields.
struct LogFileEntryHash {
    std::size_t operator()(const LogFileEntry& entry) const noexcept;
};

}  // namespace mivor::ui
