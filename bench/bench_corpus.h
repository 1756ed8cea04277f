#pragma once

// Shared pieces of the generated phrase files the database benchmarks run on:
// a clock that stands at one instant, deck ids, and Latin or Cyrillic words.

#include "core/clock.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <random>
#include <string>
#include <vector>

namespace mivor::bench {

class FixedClock final : public core::Clock {
public:
    explicit FixedClock(core::UtcMicros now) : m_now(now) {}
    core::UtcMicros now() const override { return m_now; }

private:
    core::UtcMicros m_now;
};

// A fresh directory under the temporary directory for a benchmark's database
// file, removed with its contents when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string deckUuid(int deck) {
    return fmt::format("01890a5d-ac96-774b-bcce-{:012x}", deck);
}

// Words of 3 to 9 letters from one alphabet, each letter one code point.
class Words {
public:
    explicit Words(std::mt19937_64& random) : m_random(random) {}

    std::string word() {
        static const std::vector<std::string> latin = [] {
            std::vector<std::string> letters;
            for (char c = 'a'; c <= 'z'; ++c) {
                letters.emplace_back(1, c);
            }
            return letters;
        }();
        static const std::vector<std::string> cyrillic = {
            "а", "б", "в", "г", "д", "е", "ж", "з", "и", "й", "к", "л", "м", "н", "о", "п",
            "р", "с", "т", "у", "ф", "х", "ц", "ч", "ш", "щ", "ъ", "ы", "ь", "э", "ю", "я"};
        const auto& letters = (m_random() % 2 == 0) ? latin : cyrillic;
        std::string text;
        const int length = 3 + static_cast<int>(m_random() % 7);
        for (int i = 0; i < length; ++i) {
            text += letters[m_random() % letters.size()];
        }
        return text;
    }

    std::string words(int count) {
        std::string text = word();
        for (int i = 1; i < count; ++i) {
            text += ' ' + word();
        }
        return text;
    }

private:
    std::mt19937_64& m_random;
};

// Inserts `count` phrases, the i-th made by `make(i)`, in transactions of a
// thousand rows (one transaction for 100 000 rows holds too much).
template <typename Database, typename Make>
void insertPhrasesInPages(Database& database, int count, Make make) {
    std::vector<decltype(make(0))> rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(make(i));
        if (rows.size() == 1000 || i + 1 == count) {
            database.transaction([&] { database.phraseDao().bulkCreatePhrases(rows); });
            rows.clear();
        }
    }
}

}  // namespace mivor::bench
