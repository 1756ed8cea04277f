#pragma once

// Where the application keeps its files: the data directory "mivor" under the
// user's documents folder holds the database and the log files.

#include <filesystem>
#include <string>

namespace mivor::ui {

// The platform's documents folder (QStandardPaths' documents location; the
// home folder's "Documents" when the platform names none). Never throws.
std::filesystem::path platformDocumentsFolder();

// `documentsFolder` + "/mivor", created with every missing parent (an
// existing directory is no failure). Throws core::Error
// "FileSystemException: Creation failed, path = '<path>' (OS Error: <text>,
// errno = <n>)" when it cannot be created. Any thread.
std::string getMivorDocumentsPath(const std::filesystem::path& documentsFolder);

// The same under platformDocumentsFolder().
std::string getMivorDocumentsPath();

// documentsPath + "/" + appPrefix + ".db". Pure.
std::string getMivorDatabasePath(const std::string& documentsPath, const std::string& appPrefix);

}  // namespace mivor::ui
