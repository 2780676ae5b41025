/*
 * Checks translation between Windows drive paths and host paths through a DriveMap that maps drive
 * letters to host roots. ToHostPath joins the part after the drive onto that drive's root.
 * ToWindowsPath picks the drive whose root is the longest whole-component prefix of the host path.
 * Both report failure through TranslatedPath's Ok and a non-empty error text. DriveMap::LoadFrom
 * reads drive-named symbolic links from a folder and falls back to C at "/" when the folder is
 * absent.
 */
#include "platform/PathTranslation.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// C is "/", so every absolute host path has a drive. D's root lies inside C's, which tests the
// longest-root rule.
DriveMap TwoDrives()
{
    return DriveMap({{'C', "/"}, {'D', "/srv/data"}});
}

TEST(PathTranslation, WindowsFormsBecomeHostPaths)
{
    struct Case {
        const char* windows;
        const char* host;
    };
    // A bare letter, a letter with a colon, a lowercase letter or a letter with a backslash all
    // give the root. A trailing backslash stays as a trailing slash, a doubled backslash after the
    // root collapses, and UTF-8 bytes and commas pass through unchanged.
    for (const Case& c : {Case{"C:\\DATA\\REPORT.DOC", "/DATA/REPORT.DOC"}, Case{"C:\\DATA\\", "/DATA/"},
                          Case{"D", "/srv/data"}, Case{"d:\\", "/srv/data"}, Case{"D:", "/srv/data"},
                          Case{"D:\\x\\y.txt", "/srv/data/x/y.txt"}, Case{"C:\\\\", "/"}, Case{"C:\\", "/"},
                          Case{"C:\\caf\xC3\xA9,1.txt", "/caf\xC3\xA9,1.txt"}}) {
        const TranslatedPath result = ToHostPath(TwoDrives(), c.windows);
        EXPECT_TRUE(result.Ok()) << c.windows << ": " << result.error;
        EXPECT_EQ(result.path, c.host) << c.windows;
    }
}

TEST(PathTranslation, UnrepresentableWindowsPathsAreRefused)
{
    // Refused inputs: empty text, no drive, a drive-relative form, the unmapped E, a forward
    // slash, "." and ".." segments, a digit as the drive, and a path of 260 characters.
    for (const std::string& bad : {std::string(""), std::string("DATA\\X"), std::string("C:DATA"),
                                   std::string("E:\\X"), std::string("C:\\a/b"), std::string("D:\\..\\etc"),
                                   std::string("C:\\.\\x"), std::string("1:\\x"), "C:\\" + std::string(257, 'a')}) {
        const TranslatedPath result = ToHostPath(TwoDrives(), bad);
        EXPECT_FALSE(result.Ok()) << bad;
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(PathTranslation, HostPathsTakeTheLongestDriveRoot)
{
    struct Case {
        const char* host;
        const char* windows;
    };
    // "/srv/database" shares the characters "/srv/data" but not a whole component, so it falls to
    // C. Repeated slashes and "." segments are dropped before matching.
    for (const Case& c : {Case{"/srv/data/x/y.txt", "D:\\x\\y.txt"}, Case{"/srv/data", "D:\\"},
                          Case{"/srv/data/", "D:\\"}, Case{"/srv/database", "C:\\srv\\database"},
                          Case{"/home/ann/", "C:\\home\\ann\\"}, Case{"/", "C:\\"}, Case{"//srv//./data/a", "D:\\a"}}) {
        const TranslatedPath result = ToWindowsPath(TwoDrives(), c.host);
        EXPECT_TRUE(result.Ok()) << c.host << ": " << result.error;
        EXPECT_EQ(result.path, c.windows) << c.host;
    }
}

TEST(PathTranslation, UnrepresentableHostPathsAreRefused)
{
    // With only D mapped, a path outside /srv/data has no drive.
    const DriveMap onlyD({{'D', "/srv/data"}});
    EXPECT_FALSE(ToWindowsPath(onlyD, "/etc/passwd").Ok());
    // A backslash inside a host name cannot be written in a Windows path.
    EXPECT_FALSE(ToWindowsPath(TwoDrives(), "/srv/a\\b").Ok());
    EXPECT_FALSE(ToWindowsPath(TwoDrives(), "relative/x").Ok());
    EXPECT_FALSE(ToWindowsPath(TwoDrives(), "/" + std::string(300, 'a')).Ok());
}

// "c:" and "D:" name drives in either case. "e:" has a relative target, which resolves against the
// map folder. "c::" is not a drive name and the regular file "f:" is not a link, so only three
// drives load.
TEST(DriveMap, LinksNameTheDrivesAndNoMapMeansCIsRoot)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "map");
    std::filesystem::create_directories(folder / "drive_d");
    std::filesystem::create_symlink("/", folder / "map/c:");
    std::filesystem::create_symlink(folder / "drive_d/", folder / "map/D:");
    std::filesystem::create_symlink("../drive_d", folder / "map/e:");
    std::filesystem::create_symlink("/tmp", folder / "map/c::");
    WriteBytes(folder / "map/f:", "not a link");

    const DriveMap map = DriveMap::LoadFrom(folder / "map");
    ASSERT_EQ(map.Drives().size(), 3u);
    EXPECT_EQ(map.RootOf('c'), std::filesystem::path("/"));
    // The trailing slash of the link target is dropped, since filesystem paths with and without it
    // compare unequal.
    EXPECT_EQ(map.RootOf('D'), folder / "drive_d");
    EXPECT_EQ(map.RootOf('E'), folder / "drive_d");
    EXPECT_FALSE(map.RootOf('F'));

    // A missing map folder gives exactly one drive, C, at the file system root.
    const DriveMap none = DriveMap::LoadFrom(folder / "missing");
    ASSERT_EQ(none.Drives().size(), 1u);
    EXPECT_EQ(none.RootOf('C'), std::filesystem::path("/"));
}

} // namespace
