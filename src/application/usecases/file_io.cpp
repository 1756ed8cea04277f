/*
 * Reads and writes whole files through POSIX descriptors, retrying calls cut short by signals and
 * turning each failed system call into a FileSystemException carrying the operation, path and
 * errno. A scoped Descriptor closes the file on every exit; the write path closes it explicitly so
 * a failed close is reported.
 */
#include "application/usecases/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mivor::app {
namespace {

std::string messageOf(const std::string& operation, const std::filesystem::path& path,
                      std::error_code error) {
    return operation + ", path = '" + path.string() + "' (OS Error: " + error.message() +
           ", errno = " + std::to_string(error.value()) + ")";
}

[[noreturn]] void throwErrno(const std::string& operation, const std::filesystem::path& path,
                             int error) {
    // generic_category keeps value() as the raw errno that the message text shows.
    throw FileSystemException(operation, path, std::error_code(error, std::generic_category()));
}

// Closes the descriptor when the scope ends (failures of close are checked
// separately where they matter).
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        // A negative value means open failed or close() already ran, so nothing is closed twice.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return m_fd; }
    // Closes now; false with errno set when closing failed.
    bool close() {
        const int fd = m_fd;
        // Cleared before closing, so the destructor never closes again, even when this close
        // fails.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

}  // namespace

FileSystemException::FileSystemException(const std::string& operation,
                                         const std::filesystem::path& path, std::error_code error)
    : core::Error("FileSystemException: " + messageOf(operation, path, error),
                  messageOf(operation, path, error)),
      m_path(path),
      m_error(error) {}

std::string readFileBytes(const std::filesystem::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        throwErrno("Cannot open file", path, errno);
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any data arrived; retry.
            if (errno == EINTR) {
                continue;
            }
            throwErrno("Cannot read file", path, errno);
        }
        // Zero marks end of file; an empty file yields an empty string.
        if (got == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes,
                    ExistingFile existing) {
    // Refuse makes open fail with EEXIST on an existing file; Replace truncates it to zero length.
    const int mode = existing == ExistingFile::Refuse ? O_EXCL : O_TRUNC;
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0644));
    if (file.get() < 0) {
        throwErrno("Cannot open file", path, errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // Short writes continue from the offset reached; empty bytes still create or truncate the
        // file.
        const ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("Cannot write file", path, errno);
        }
        written += static_cast<std::size_t>(put);
    }
    // A failed close can report an earlier write failure, so it is thrown.
    if (!file.close()) {
        throwErrno("Cannot close file", path, errno);
    }
}

}  // namespace mivor::app
