/*
 * Each function throws core::StateError with a fixed message shape, so every column reader reports
 * a missing column, an unexpected NULL or a wrong storage class with the same text.
 */
#include "database/column_read.h"

#include "core/errors.h"

#include <string>

namespace mivor::db {

void throwNoSuchColumn(std::string_view column) {
    throw core::StateError("No column named " + std::string(column) + " in the result");
}

void throwUnexpectedNull(std::string_view column) {
    throw core::StateError("Unexpected NULL in column " + std::string(column));
}

void throwWrongStorage(std::string_view column, std::string_view held, std::string_view wanted) {
    throw core::StateError("Column " + std::string(column) + " holds " + std::string(held) +
                           ", not " + std::string(wanted));
}

}  // namespace mivor::db
