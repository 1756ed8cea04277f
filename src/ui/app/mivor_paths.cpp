/*
 * Resolves where the application keeps its files: the platform documents folder, the "mivor"
 * directory under it (created on demand, with any failure turned into core::Error), and the
 * database file name inside that directory.
 */
#include "ui/app/mivor_paths.h"

#include "core/errors.h"

#include <QDir>
#include <QStandardPaths>

#include <system_error>

namespace mivor::ui {

std::filesystem::path platformDocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath() + QStringLiteral("/Documents");
    }
    return std::filesystem::path(folder.toStdString());
}

std::string getMivorDocumentsPath(const std::filesystem::path& documentsFolder) {
    // For example, a documents folder "/home/u/Documents" gives "/home/u/Documents/mivor".
    const std::string path = (documentsFolder / "mivor").string();
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // create_directories reports no error for an existing directory, but an
    // existing file of that name is one; check the result as well.
    if (!error && !std::filesystem::is_directory(path, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        // The error code supplies both the message and the errno, so the not_a_directory code set
        // above is reported in the same format as a real OS failure.
        const std::string text = "FileSystemException: Creation failed, path = '" + path +
                                 "' (OS Error: " + error.message() +
                                 ", errno = " + std::to_string(error.value()) + ")";
        throw core::Error(text, text);
    }
    return path;
}

std::string getMivorDocumentsPath() {
    return getMivorDocumentsPath(platformDocumentsFolder());
}

std::string getMivorDatabasePath(const std::string& documentsPath, const std::string& appPrefix) {
    // No separator check: ("/d/mivor", "app") gives "/d/mivor/app.db", and a documentsPath that
    // ends in "/" yields a doubled slash.
    return documentsPath + "/" + appPrefix + ".db";
}

}  // namespace mivor::ui
