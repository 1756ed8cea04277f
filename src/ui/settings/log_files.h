#pragma once

// What the log viewer needs of the file system: a folder's entries and one
// file's text. Behind an interface so tests can hold or fail either.

#include <QCoro/QCoroTask>
#include <QString>

#include <string>
#include <vector>

namespace mivor::ui {

// One entry of a listed folder.
struct LogDirectoryEntry {
    // The full path.
    std::string path;
    // The last segment of the path.
    std::string fileName;
    // A regular file (after following a link); folders and others are not.
    bool isFile = false;
};

class LogFiles {
public:
    virtual ~LogFiles() = default;

    // The entries of `directory`, not recursive. Empty when `directory` is
    // empty or does not exist. Throws when the listing fails.
    virtual QCoro::Task<std::vector<LogDirectoryEntry>> list(std::string directory) = 0;

    // The whole file at `path`, decoded as strict UTF-8. Throws when the file
    // is gone or unreadable, or its bytes are not valid UTF-8.
    virtual QCoro::Task<QString> readText(std::string path) = 0;
};

}  // namespace mivor::ui
