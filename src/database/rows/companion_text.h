#pragma once

// The diagnostic text form shared by every value set:
// "DecksCompanion(deckUuid: …, name: absent, …, rowid: absent)". A present
// column shows its value (an optional without value as "null"), an absent one
// the word "absent".

#include "database/rows/bytes.h"
#include "database/rows/mime_type.h"
#include "database/rows/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivor::db {

std::string describeValue(std::int64_t value);
std::string describeValue(double value);
std::string describeValue(const std::string& value);
std::string describeValue(const Bytes& value);
std::string describeValue(MimeType value);

template <typename T>
std::string describeValue(const std::optional<T>& value) {
    return value ? describeValue(*value) : std::string("null");
}

// Builds the text form field by field, in column order.
class CompanionText {
public:
    explicit CompanionText(std::string_view typeName);

    template <typename T>
    CompanionText& field(std::string_view name, const Value<T>& value) {
        return append(name, value.present() ? describeValue(value.value()) : std::string("absent"));
    }

    // Appends the final rowid entry and the closing parenthesis.
    std::string finish(const Value<std::int64_t>& rowid);

private:
    CompanionText& append(std::string_view name, const std::string& shown);

    std::string m_text;
    bool m_first = true;
};

}  // namespace mivor::db
