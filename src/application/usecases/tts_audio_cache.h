#pragma once

// The on-disk cache of spoken audio: one MP3 file per (language, normalised
// text) in "<application support>/tts_cache", named by the key
// hashTtsKey(language, text) + ".mp3", with at most kMaxEntries files and
// kMaxTotalBytes bytes in all, evicting the least recently used first.
//
// Invariants: the entries, the recency list and the total describe the same
// set of keys, updated together without a wait in between; a file is written
// under ".tmp_<uuid4>.mp3" and renamed to its final name, so a finished file
// is never half-written.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mivor::app {

// Worker thread only; calls block on the file system.
class TtsAudioCache {
public:
    static constexpr std::size_t kMaxEntries = 50;
    static constexpr std::int64_t kMaxTotalBytes = 10'485'760;
    static constexpr std::string_view kDirectoryName = "tts_cache";

    explicit TtsAudioCache(std::filesystem::path baseDirectory);

    TtsAudioCache(const TtsAudioCache&) = delete;
    TtsAudioCache& operator=(const TtsAudioCache&) = delete;

    // SHA-256, as 64 lower-case hexadecimal digits, of the UTF-8 bytes of
    // language + ":" + the normalised text (trimmed, white-space runs to one
    // blank).
    static std::string hashTtsKey(std::string_view language, std::string_view text);

    // Makes the cache directory (with missing parents) when it is missing;
    // otherwise deletes the ".tmp_" files an interrupted write left behind
    // and adopts every "*.mp3" file under its base name, oldest modification
    // first, without applying the limits (the next put does). Must complete
    // before any other call. Throws StateError "cacheDirPath must be
    // provided on non-web platforms" for an empty base directory, and
    // FileSystemException.
    void initialize();

    // The cached file's path, or none; a hit becomes the most recently used.
    // Whether the file still exists is not checked: a vanished file is
    // answered until it is evicted.
    std::optional<std::string> lookup(std::string_view language, std::string_view text);

    // Stores the bytes unless the key is cached already (then the bytes are
    // dropped and the recency stays as it is) and returns the file's path.
    // A new entry is the most recently used; then older entries are evicted
    // until both limits hold. Throws ArgumentError "Entry size (<n>) exceeds
    // the total cache size cap (10485760)" for a larger entry,
    // FileSystemException, and StateError before initialize().
    std::string put(std::string_view language, std::string_view text, std::string_view bytes);

    // The cache directory (empty before initialize()).
    const std::filesystem::path& directory() const noexcept { return m_directory; }
    std::size_t entryCount() const noexcept { return m_entries.size(); }
    std::int64_t totalBytes() const noexcept { return m_totalBytes; }
    bool contains(const std::string& key) const { return m_entries.contains(key); }
    // Keys, least recently used first.
    std::vector<std::string> keysByRecency() const { return {m_recency.begin(), m_recency.end()}; }

private:
    struct CacheEntry {
        std::string path;
        std::int64_t size = 0;
        std::list<std::string>::iterator position;
    };

    void addEntry(const std::string& key, std::string path, std::int64_t size);
    void enforceCapacity();

    std::filesystem::path m_baseDirectory;
    std::filesystem::path m_directory;
    std::unordered_map<std::string, CacheEntry> m_entries;
    std::list<std::string> m_recency;
    std::int64_t m_totalBytes = 0;
};

}  // namespace mivor::app
