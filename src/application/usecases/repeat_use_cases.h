#pragma once

// The stored options of the review screen. Runs on the worker thread that
// owns the database.

#include "application/usecases/search_inputs.h"
#include "database/mivor_database.h"

namespace mivor::app {

class RepeatUseCases {
public:
    // `database` must outlive the object.
    explicit RepeatUseCases(db::MivorDatabase& database) : m_database(database) {}

    // The stored options; none without a row or for a text the record's
    // reader refuses.
    RepeatOptionsLoadOutput loadOptions();
    void saveOptions(const RepeatOptionsSaveInput& input);

private:
    db::MivorDatabase& m_database;
};

}  // namespace mivor::app
