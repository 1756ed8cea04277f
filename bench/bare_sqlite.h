#pragma once

// A bare SQLite connection for the benchmarks' baselines: the C interface
// alone, with the page cache the worker's connection sets (64 MiB), and
// statements prepared, bound, stepped to their end and finalised per run,
// as a shell runs them. Like a shell, it takes every column's value of each
// row: SQLite reads a long value (an answer history) from its overflow pages
// only when it is asked for, so a baseline that only stepped would leave out
// work that any real reader of the rows must do.

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace mivor::bench {

class BareSqlite {
public:
    using Param = std::variant<std::int64_t, std::vector<std::uint8_t>>;

    explicit BareSqlite(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(m_db);
            sqlite3_close_v2(m_db);
            throw std::runtime_error("bare open: " + message);
        }
        run("PRAGMA cache_size = -65536");
    }
    ~BareSqlite() { sqlite3_close_v2(m_db); }
    BareSqlite(const BareSqlite&) = delete;
    BareSqlite& operator=(const BareSqlite&) = delete;

    // Runs `sql` with `params` bound in order; returns the rows it gave.
    std::int64_t run(const char* sql, std::initializer_list<Param> params = {}) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr), sql);
        int index = 0;
        for (const Param& param : params) {
            ++index;
            const int rc =
                std::holds_alternative<std::int64_t>(param)
                    ? sqlite3_bind_int64(statement, index, std::get<std::int64_t>(param))
                    : sqlite3_bind_blob(
                          statement, index, std::get<std::vector<std::uint8_t>>(param).data(),
                          static_cast<int>(std::get<std::vector<std::uint8_t>>(param).size()),
                          SQLITE_STATIC);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(statement);
                check(rc, sql);
            }
        }
        std::int64_t rows = 0;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            ++rows;
            takeValues(statement);
        }
        sqlite3_finalize(statement);
        check(rc == SQLITE_DONE ? SQLITE_OK : rc, sql);
        return rows;
    }

    // The bytes of every value taken so far, so the reads have an effect.
    std::int64_t bytesTaken() const { return m_bytesTaken; }

private:
    void takeValues(sqlite3_stmt* statement) {
        const int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                m_bytesTaken += sqlite3_column_int64(statement, column) != 0 ? 8 : 0;
                break;
            case SQLITE_FLOAT:
                m_bytesTaken += sqlite3_column_double(statement, column) != 0.0 ? 8 : 0;
                break;
            case SQLITE_TEXT:
                m_bytesTaken += sqlite3_column_text(statement, column) != nullptr
                                    ? sqlite3_column_bytes(statement, column)
                                    : 0;
                break;
            case SQLITE_BLOB:
                m_bytesTaken += sqlite3_column_blob(statement, column) != nullptr
                                    ? sqlite3_column_bytes(statement, column)
                                    : 0;
                break;
            default:
                break;
            }
        }
    }

    void check(int rc, const char* what) const {
        if (rc != SQLITE_OK) {
            throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(m_db));
        }
    }

    sqlite3* m_db = nullptr;
    std::int64_t m_bytesTaken = 0;
};

}  // namespace mivor::bench
