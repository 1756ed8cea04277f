/*
 * Creates a uniquely named directory with mkdtemp, which fills in the XXXXXX inside the string's
 * own buffer. The destructor removes the directory recursively and ignores errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace mivor::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mivor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace mivor::test
