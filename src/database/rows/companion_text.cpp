/*
 * Formats single column values and joins them into the "TypeName(name: value, …)" text. The
 * builder keeps the text and a first-entry flag, so separators fall only between entries.
 */
#include "database/rows/companion_text.h"

#include <fmt/format.h>

namespace mivor::db {

std::string describeValue(std::int64_t value) {
    return std::to_string(value);
}

std::string describeValue(double value) {
    return fmt::format("{}", value);
}

std::string describeValue(const std::string& value) {
    return value;
}

std::string describeValue(const Bytes& value) {
    // The bytes are joined with ", " inside square brackets.
    return fmt::format("[{}]", fmt::join(value, ", "));
}

std::string describeValue(MimeType value) {
    return toString(value);
}

CompanionText::CompanionText(std::string_view typeName) : m_text(typeName) {
    m_text += '(';
}

CompanionText& CompanionText::append(std::string_view name, const std::string& shown) {
    // The first entry gets no leading separator; every later one is preceded by ", ".
    if (!m_first) {
        m_text += ", ";
    }
    m_first = false;
    m_text.append(name);
    m_text += ": ";
    m_text += shown;
    return *this;
}

std::string CompanionText::finish(const Value<std::int64_t>& rowid) {
    // rowid is always the last entry, whichever fields the caller added before it.
    field("rowid", rowid);
    m_text += ')';
    return m_text;
}

}  // namespace mivor::db
