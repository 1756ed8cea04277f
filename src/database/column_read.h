#pragma once

// What every reader of result columns shares: the position of a column, found
// by name once per statement, and the failures of a typed read, so that a
// row read in place and a row collected into values fail with the same texts.

#include <string_view>

namespace mivor::db {

// A column's position in a result (from 0). Distinct from an integer, so a
// position and a number read from a row cannot be mixed up.
enum class ColumnIndex : int {};

// StateError "No column named <column> in the result".
[[noreturn]] void throwNoSuchColumn(std::string_view column);
// StateError "Unexpected NULL in column <column>" (a NULL in a NOT NULL column).
[[noreturn]] void throwUnexpectedNull(std::string_view column);
// StateError "Column <column> holds <held>, not <wanted>", storage classes
// named as SQLite names them ("INTEGER", "REAL", "TEXT", "BLOB").
[[noreturn]] void throwWrongStorage(std::string_view column, std::string_view held,
                                    std::string_view wanted);

}  // namespace mivor::db
