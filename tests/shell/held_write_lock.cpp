#include "shell/held_write_lock.h"

namespace mivor::test {

HeldWriteLock::HeldWriteLock(const std::string& databasePath)
    : m_connection(db::openMivorDatabaseConnection(databasePath)) {
    m_connection->execute("BEGIN IMMEDIATE;");
    m_held = true;
}

HeldWriteLock::~HeldWriteLock() {
    try {
        release();
    } catch (...) {
        // A destructor must not throw; the connection's close ends the
        // transaction anyway.
    }
}

void HeldWriteLock::release() {
    if (!m_held) {
        return;
    }
    m_held = false;
    m_connection->execute("ROLLBACK;");
}

}  // namespace mivor::test
