#pragma once

// The desktop's log files: QDir lists a folder on the interface thread (a
// folder of a week's logs is small); a file is read and decoded on Qt's
// thread pool, so a large log never stalls the window.

#include "ui/settings/log_files.h"

namespace mivor::ui {

class DiskLogFiles final : public LogFiles {
public:
    // An empty `directory` lists nothing: QDir("") would be the working
    // directory.
    QCoro::Task<std::vector<LogDirectoryEntry>> list(std::string directory) override;
    // Throws PlainException "Cannot read <path>: <reason>" or FormatException
    // "Invalid UTF-8 in <path>".
    QCoro::Task<QString> readText(std::string path) override;
};

}  // namespace mivor::ui
