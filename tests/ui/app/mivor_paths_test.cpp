/*
 * Tests getMivorDocumentsPath and getMivorDatabasePath against a temporary folder. The first
 * creates the mivor folder under the given documents folder, making any missing parents, and gives
 * the same path again once that folder exists. A plain file in its place makes the call throw a
 * core::Error whose message starts with the creation-failure text and the path.
 */
#include "ui/app/mivor_paths.h"

#include "core/errors.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mivor::ui {
namespace {

TEST(MivorPathsTest, CreatesTheDataDirectoryWithItsParentsAndAcceptsAnExistingOne) {
    test::TempDir dir;
    const auto documents = dir.path() / "deep" / "Documents";
    const std::string path = getMivorDocumentsPath(documents);
    EXPECT_EQ(path, (documents / "mivor").string());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(getMivorDocumentsPath(documents), path);
    EXPECT_EQ(getMivorDatabasePath(path, "mivor"), path + "/mivor.db");
}

TEST(MivorPathsTest, AFileInTheWayIsAFailure) {
    test::TempDir dir;
    { std::ofstream blocker(dir.path() / "mivor"); }
    try {
        getMivorDocumentsPath(dir.path());
        FAIL() << "no failure";
    } catch (const core::Error& error) {
        const std::string expected = "FileSystemException: Creation failed, path = '" + (dir.path() / "mivor").string() + "'";
        // rfind with position 0 checks for a prefix, so any text the error adds after the path
        // does not fail the test.
        EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0U) << error.what();
    }
}

}  // namespace
}  // namespace mivor::ui
