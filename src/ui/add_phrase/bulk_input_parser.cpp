// Splitting follows the pattern ( *\n *\n[ \n]*) matched left to right
// without overlap, written out by hand so it runs in one linear pass.

#include "ui/add_phrase/bulk_input_parser.h"

#include "core/white_space.h"

#include <cstddef>
#include <set>
#include <utility>

namespace mivor::ui {
namespace {

// Returns the first index at or after `at` that is not a U+0020 space, or text.size(); tabs stop
// it, as the pattern requires.
std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    return at;
}

// The blocks between the separators.
std::vector<std::string_view> splitBlocks(std::string_view text) {
    std::vector<std::string_view> blocks;
    std::size_t blockStart = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A separator may start with spaces, so its first line feed sits after them.
        const std::size_t firstBreak = skipSpaces(text, at);
        if (firstBreak >= text.size() || text[firstBreak] != '\n') {
            // No start between here and firstBreak can match either.
            at = firstBreak + 1;
            continue;
        }
        // A second line feed must follow the first, with only spaces between them.
        const std::size_t secondBreak = skipSpaces(text, firstBreak + 1);
        if (secondBreak >= text.size() || text[secondBreak] != '\n') {
            // For example, in "a\n b\n\nc" the attempt at 1 fails on 'b', and the scan then moves
            // on until it finds the real separator at index 4.
            at = firstBreak + 1;
            continue;
        }
        // The trailing [ \n]* is greedy, so every blank line and space after the two line feeds
        // joins the separator.
        std::size_t end = secondBreak + 1;
        while (end < text.size() && (text[end] == ' ' || text[end] == '\n')) {
            ++end;
        }
        // The block ends where the separator's leading spaces begin; for "a\n b\n\nc" the block is
        // "a\n b" and the next one starts at 'c'.
        blocks.push_back(text.substr(blockStart, at - blockStart));
        blockStart = end;
        at = end;
    }
    // This is empty when the text ends in a separator; keptLines() then yields nothing and the
    // caller skips it.
    blocks.push_back(text.substr(blockStart));
    return blocks;
}

std::vector<std::string> keptLines(std::string_view block) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The `<=` also visits the empty line after a final line feed, so a line without one is not
    // lost either.
    while (start <= block.size()) {
        std::size_t end = block.find('\n', start);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        const std::string_view line = block.substr(start, end - start);
        if (!core::trimWhiteSpace(line).empty()) {
            // Lines are kept as typed; trimming only decides whether a line counts.
            lines.emplace_back(line);
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace

BulkParseResult parseBulkInput(std::string_view text) {
    std::string plain;
    // Dropping every carriage return makes CRLF text split exactly like LF text.
    plain.reserve(text.size());
    for (const char c : text) {
        if (c != '\r') {
            plain.push_back(c);
        }
    }

    BulkParseResult result;
    // Duplicates are judged on the normalised pair, so texts that differ only in spacing count as
    // the same phrase.
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::string_view block : splitBlocks(plain)) {
        std::vector<std::string> lines = keptLines(block);
        if (lines.empty()) {
            continue;
        }
        // Overlong lines are left unnormalised, so the user sees them as typed.
        if (lines.size() >= 3) {
            result.overlongGroups.push_back(std::move(lines));
            continue;
        }
        std::string content = core::normalizeSearchQuery(lines[0]);
        // A one-line block gets an empty cue, so "cat" alone and "cat" with a blank cue are the
        // same pair.
        std::string cue = lines.size() > 1 ? core::normalizeSearchQuery(lines[1]) : std::string();
        // emplace() fails on a pair already seen, which keeps only the first of equal phrases.
        if (!seen.emplace(content, cue).second) {
            continue;
        }
        result.phrases.push_back(app::BulkPhrase{std::move(content), std::move(cue)});
    }
    return result;
}

}  // namespace mivor::ui
