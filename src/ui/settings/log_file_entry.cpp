/*
 * Text form and hash of a log file entry; the hash covers the same three fields that equality
 * compares.
 */
#include "ui/settings/log_file_entry.h"

#include <functional>

namespace mivor::ui {

std::string toString(const LogFileEntry& entry) {
    return "LogFileEntry(date: " + core::formatUtcInstant(entry.date) + ", isolateName: " + entry.isolateName +
           ", filePath: " + entry.filePath + ")";
}

std::size_t LogFileEntryHash::operator()(const LogFileEntry& entry) const noexcept {
    std::size_t seed = std::hash<core::UtcMicros>{}(entry.date);
    // Each string's hash is mixed with shifted copies of the seed, so the order of the two strings
    // matters.
    for (const std::string* text : {&entry.isolateName, &entry.filePath}) {
        seed ^= std::hash<std::string>{}(*text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

}  // namespace mivor::ui
