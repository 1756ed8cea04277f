#pragma once

// Whole-file reads and writes of the use cases (log export, speech cache),
// and the failure they raise, carrying what was attempted, on which path,
// and the system's error.

#include "core/errors.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace mivor::app {

// Text: "FileSystemException: <operation>, path = '<path>' (OS Error:
// <system message>, errno = <code>)".
class FileSystemException : public core::Error {
public:
    FileSystemException(const std::string& operation, const std::filesystem::path& path,
                        std::error_code error);

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::error_code code() const noexcept { return m_error; }

private:
    std::filesystem::path m_path;
    std::error_code m_error;
};

// The file's bytes. Throws FileSystemException.
std::string readFileBytes(const std::filesystem::path& path);

// How writeFileBytes treats an existing file.
enum class ExistingFile { Replace, Refuse };

// Writes the bytes as the whole file (mode 0644). Throws FileSystemException,
// also for an existing file with ExistingFile::Refuse. A failed write may
// leave a partial file behind.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes,
                    ExistingFile existing = ExistingFile::Replace);

}  // namespace mivor::app
