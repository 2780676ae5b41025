/*
 * Checks ListFolder and StatusOf against a real temporary folder. A listing gives each entry's
 * name, kind, size and last-write time, in the same order that std::filesystem's own directory
 * iteration yields. StatusOf sets Missing only for nonexistence (ENOENT or ENOTDIR), and never for
 * access or I/O errors. A folder whose search permission is removed gives EACCES both for paths
 * beneath it and for listings. SetLastWrite pins file times with utime so the time checks are
 * exact.
 */
#include "platform/FolderEntries.h"
#include "support/RootSuite.h"
#include "support/TempFolder.h"
#include "support/UnprivilegedScope.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace {

// Sets access and modification time to the same value. A failed ASSERT here returns only from this
// helper, so the calling test goes on and its later time checks fail instead.
void SetLastWrite(const std::filesystem::path& path, std::int64_t seconds)
{
    const struct utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

TEST(FolderEntries, ListingGivesKindSizeAndTimeInTheFileSystemsOrder)
{
    TempFolder folder;
    WriteBytes(folder / "f/report.doc", std::string(1234, 'r'));
    WriteBytes(folder / "f/empty", "");
    std::filesystem::create_directories(folder / "f/sub");
    // The relative target "sub" resolves inside f, so if the link were followed it would look like
    // the folder.
    std::filesystem::create_symlink("sub", folder / "f/link-to-sub");
    SetLastWrite(folder / "f/report.doc", 1028471400);
    SetLastWrite(folder / "f/sub", 1028471460);

    const FolderListing listing = ListFolder(folder / "f");
    EXPECT_EQ(listing.error, 0);
    std::vector<std::string> expectedOrder;
    // The expected order comes from directory_iterator itself rather than from sorting, so
    // ListFolder must hand entries back unsorted.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "f"))
        expectedOrder.push_back(entry.path().filename().string());
    std::vector<std::string> names;
    for (const FolderEntry& entry : listing.entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, expectedOrder);

    // find dereferences the find_if result with no end check, which is why the entry count is
    // asserted before any lookup.
    auto find = [&listing](const std::string& name) {
        return *std::find_if(listing.entries.begin(), listing.entries.end(),
                             [&name](const FolderEntry& entry) { return entry.name == name; });
    };
    // Four entries: the file, the empty file, the folder and the link.
    ASSERT_EQ(listing.entries.size(), 4u);
    EXPECT_FALSE(find("report.doc").isFolder);
    EXPECT_EQ(find("report.doc").size, 1234u);
    EXPECT_EQ(find("report.doc").lastWrite, 1028471400);
    EXPECT_EQ(find("empty").size, 0u);
    EXPECT_TRUE(find("sub").isFolder);
    EXPECT_EQ(find("sub").lastWrite, 1028471460);
    // A link is not followed: it is an entry of its own, not a folder.
    EXPECT_FALSE(find("link-to-sub").isFolder);
}

// StatusOf must treat only errors that mean "does not exist" as missing.
TEST(FolderEntries, OnlyNonexistenceCountsAsMissing)
{
    TempFolder folder;
    WriteBytes(folder / "file", "abc");
    struct Case {
        std::filesystem::path path;
        int error;
        bool missing;
    };
    // A path below a regular file fails with ENOTDIR, and that still counts as missing.
    for (const Case& c : {Case{folder / "gone", ENOENT, true}, Case{folder / "file/below", ENOTDIR, true},
                          Case{folder / "file", 0, false}, Case{folder.Path(), 0, false}}) {
        const PathStatus status = StatusOf(c.path);
        EXPECT_EQ(status.error, c.error) << c.path;
        EXPECT_EQ(status.Missing(), c.missing) << c.path;
        // The expected listing error is 0 for the temporary folder itself, otherwise the status
        // error, or ENOTDIR when the status succeeded. For example, "gone" gives ENOENT and "file"
        // gives ENOTDIR, because a regular file cannot be listed.
        EXPECT_EQ(ListFolder(c.path).error, c.path == folder.Path() ? 0 : (c.error ? c.error : ENOTDIR)) << c.path;
    }
    EXPECT_EQ(StatusOf(folder / "file").size, 3u);
    EXPECT_TRUE(StatusOf(folder.Path()).isFolder);
    // Permission, I/O, host-down, timeout and no-medium errors must never be read as nonexistence.
    for (int error : {EACCES, EPERM, EIO, EHOSTDOWN, ETIMEDOUT, ENOMEDIUM})
        EXPECT_FALSE(IsMissingError(error)) << error;
}

TEST(FolderEntries, AFolderThatCannotBeSearchedIsNotMissing)
{
    TempFolder folder;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
    WriteBytes(folder / "locked/inner/file", "x");
    // Removing every permission also removes search permission, so no path under locked can be
    // resolved.
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::none);
    // restore is declared before scope, so it is destroyed after the unprivileged scope ends and
    // gives owner permissions back even when the test skips or an assertion returns early.
    struct Restore {
        std::filesystem::path path;
        ~Restore() { std::filesystem::permissions(path, std::filesystem::perms::owner_all); }
    } restore{folder / "locked"};

    UnprivilegedScope scope;
    // If the process can still search the locked folder, the test is skipped instead of failing.
    if (!UnprivilegedScope::CannotSearch(folder / "locked"))
        OSTREL_SKIP_WITHOUT(UnprivilegedScope::kSkipReason);
    // Resolution stops at the unsearchable folder with EACCES, which is not Missing.
    const PathStatus status = StatusOf(folder / "locked/inner");
    EXPECT_EQ(status.error, EACCES);
    EXPECT_FALSE(status.Missing());
    EXPECT_EQ(ListFolder(folder / "locked").error, EACCES);
    // Listing a folder below locked fails at the same step, so it also gives EACCES.
    EXPECT_EQ(ListFolder(folder / "locked/inner").error, EACCES);
}

} // namespace
