/*
 * Keeps an in-memory LRU index in step with the MP3 files of the cache directory. initialize
 * clears leftover temporary files and rebuilds the index from the files on disk, oldest first.
 * lookup moves a hit to the back of the recency list. put writes through a temporary name, renames
 * it and then evicts from the front. addEntry adds to the map, the list and the byte total
 * together; enforceCapacity removes from all three before it deletes a file; file-system errors
 * surface as FileSystemException.
 */
#include "application/usecases/tts_audio_cache.h"

#include "application/usecases/file_io.h"
#include "core/crypto.h"
#include "core/errors.h"
#include "core/uuid.h"
#include "database/deck_dao.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

namespace mivor::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempPrefix = ".tmp_";
constexpr std::string_view kExtension = ".mp3";

[[noreturn]] void fail(const std::string& operation, const fs::path& path, std::error_code error) {
    throw FileSystemException(operation, path, error);
}

// The plain files directly in the directory.
std::vector<fs::directory_entry> plainFiles(const fs::path& directory) {
    std::vector<fs::directory_entry> files;
    std::error_code error;
    fs::directory_iterator entry(directory, error);
    if (error) {
        fail("Directory listing failed", directory, error);
    }
    // A failed step ends the iteration with `error` set.
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        // A failed type check of any one entry aborts the whole listing rather than skipping that
        // entry.
        const bool regular = entry->is_regular_file(typeError);
        if (typeError) {
            fail("Cannot stat file", entry->path(), typeError);
        }
        if (regular) {
            files.push_back(*entry);
        }
    }
    if (error) {
        fail("Directory listing failed", directory, error);
    }
    return files;
}

}  // namespace

TtsAudioCache::TtsAudioCache(fs::path baseDirectory) : m_baseDirectory(std::move(baseDirectory)) {}

std::string TtsAudioCache::hashTtsKey(std::string_view language, std::string_view text) {
    // put and lookup both derive their key here, so texts that differ only in surrounding or
    // repeated white space share one file.
    return core::sha256Hex(std::string(language) + ":" + db::DeckDao::normalizeText(text));
}

void TtsAudioCache::initialize() {
    if (m_baseDirectory.empty()) {
        throw core::StateError("cacheDirPath must be provided on non-web platforms");
    }
    const fs::path directory = m_baseDirectory / kDirectoryName;
    std::error_code error;
    const bool exists = fs::exists(directory, error);
    if (error) {
        fail("Cannot check directory", directory, error);
    }
    if (!exists) {
        fs::create_directories(directory, error);
        if (error) {
            fail("Creation failed", directory, error);
        }
        // A freshly created directory holds nothing to adopt, so the scan below is skipped.
        m_directory = directory;
        return;
    }

    // Temporary names also end in ".mp3", so they must be deleted before the second listing or
    // they would be adopted as entries.
    for (const fs::directory_entry& file : plainFiles(directory)) {
        if (file.path().filename().string().starts_with(kTempPrefix)) {
            fs::remove(file.path(), error);
            if (error) {
                fail("Deletion failed", file.path(), error);
            }
        }
    }

    struct Found {
        fs::path path;
        std::int64_t modifiedMillis = 0;
    };
    std::vector<Found> found;
    for (const fs::directory_entry& file : plainFiles(directory)) {
        if (file.path().extension() != kExtension) {
            continue;
        }
        const fs::file_time_type modified = fs::last_write_time(file.path(), error);
        if (error) {
            fail("Cannot stat file", file.path(), error);
        }
        // Only the relative order of these values is used, so the file clock's epoch does not
        // matter.
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(modified.time_since_epoch());
        found.push_back(Found{file.path(), millis.count()});
    }
    // addEntry appends, so after this sort the oldest file sits at the front of the recency list
    // and is evicted first; stable_sort keeps listing order for equal times.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.modifiedMillis < b.modifiedMillis;
    });
    m_directory = directory;
    for (const Found& file : found) {
        const std::uintmax_t size = fs::file_size(file.path, error);
        if (error) {
            fail("Cannot stat file", file.path, error);
        }
        addEntry(file.path.stem().string(), file.path.string(), static_cast<std::int64_t>(size));
    }
}

std::optional<std::string> TtsAudioCache::lookup(std::string_view language, std::string_view text) {
    const auto found = m_entries.find(hashTtsKey(language, text));
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    // splice relinks the node in place, so the iterator stored in the entry stays valid.
    m_recency.splice(m_recency.end(), m_recency, found->second.position);
    return found->second.path;
}

std::string TtsAudioCache::put(std::string_view language, std::string_view text,
                               std::string_view bytes) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Rejected before anything touches the disk: an entry of 10485761 bytes could never fit, even
    // alone.
    if (size > kMaxTotalBytes) {
        throw core::ArgumentError("Entry size (" + std::to_string(size) +
                                  ") exceeds the total cache size cap (" +
                                  std::to_string(kMaxTotalBytes) + ")");
    }
    if (m_directory.empty()) {
        throw core::StateError("TtsAudioCache used before initialize");
    }
    const std::string key = hashTtsKey(language, text);
    // A duplicate put returns the existing path and leaves the recency order untouched.
    if (const auto found = m_entries.find(key); found != m_entries.end()) {
        return found->second.path;
    }

    const fs::path temporary =
        m_directory / (std::string(kTempPrefix) + core::uuidV4() + std::string(kExtension));
    const fs::path final = m_directory / (key + std::string(kExtension));
    writeFileBytes(temporary, bytes, ExistingFile::Refuse);
    if (std::rename(temporary.c_str(), final.c_str()) != 0) {
        // errno is read before fs::remove can overwrite it; the index is unchanged when this
        // throws.
        const std::error_code error(errno, std::generic_category());
        std::error_code ignored;
        fs::remove(temporary, ignored);
        fail("Rename failed", temporary, error);
    }
    // The new key goes to the back, so eviction starts with older entries; e.g. a 51st entry makes
    // the size 51 > 50 and pops the front key.
    addEntry(key, final.string(), size);
    enforceCapacity();
    return final.string();
}

void TtsAudioCache::addEntry(const std::string& key, std::string path, std::int64_t size) {
    const auto position = m_recency.insert(m_recency.end(), key);
    m_entries.insert_or_assign(key, CacheEntry{std::move(path), size, position});
    m_totalBytes += size;
}

void TtsAudioCache::enforceCapacity() {
    // The emptiness test stops the loop if the byte total stays above the cap with no keys left.
    while (m_recency.size() > kMaxEntries || (m_totalBytes > kMaxTotalBytes && !m_recency.empty())) {
        const std::string key = std::move(m_recency.front());
        m_recency.pop_front();
        const auto found = m_entries.find(key);
        if (found == m_entries.end()) {
            continue;
        }
        // The entry leaves the map and the total before its file is deleted, so a failed deletion
        // throws with the index already consistent without it.
        const std::string path = std::move(found->second.path);
        m_totalBytes -= found->second.size;
        m_entries.erase(found);
        std::error_code error;
        fs::remove(path, error);
        if (error) {
            fail("Deletion failed", path, error);
        }
    }
}

}  // namespace mivor::app
