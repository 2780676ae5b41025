/*
 * Tests TreeWalker on a tree in a temporary folder holding a hard link, symbolic links to a folder
 * outside it and to a file there, a FIFO and, in one test, a socket. The Walk helper records each
 * visited path and key and whether the entry came with an open fd, and checks the report unless
 * the caller takes it. Tests require each inode once, folders after their contents, no link
 * followed at the root or below it, and FIFOs and sockets visited unopened and reported. They also
 * cover single files, a missing root, an early stop, and folders on other mounts being skipped.
 */
#include "EnforceTestSupport.h"
#include "support/RootSuite.h"

#include "daemon/enforce/TreeWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Visit {
    std::string path;
    InodeKey key;
    // Whether the walker handed the visitor an open fd (fd >= 0).
    bool opened = false;
};

// A folder mounted over another with a bind mount, unmounted when it goes.
class BindMount {
public:
    // Mounted only when mount succeeds; the caller checks Mounted, with errno left from the failed
    // call.
    BindMount(const fs::path& source, const fs::path& target) : m_target(target)
    {
        m_mounted = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        // A plain unmount first; when it fails, a lazy detach.
        if (m_mounted && ::umount2(m_target.c_str(), 0) != 0)
            ::umount2(m_target.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    fs::path m_target;
    bool m_mounted = false;
};

class TreeWalkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteBytes(m_folder / "tree/a.txt", "a");
        WriteBytes(m_folder / "tree/sub/b.txt", "b");
        WriteBytes(m_folder / "tree/sub/deeper/c.txt", "c");
        // b-again.txt is a second name for sub/b.txt, one inode with two paths.
        fs::create_hard_link(m_folder / "tree/sub/b.txt", m_folder / "tree/b-again.txt");
        WriteBytes(m_folder / "elsewhere/secret.txt", "s");
        fs::create_directory_symlink(m_folder / "elsewhere", m_folder / "tree/to-elsewhere");
        fs::create_symlink(m_folder / "elsewhere/secret.txt", m_folder / "tree/to-secret");
        ASSERT_EQ(::mkfifo((m_folder / "tree/pipe").c_str(), 0600), 0);
    }

    std::vector<Visit> Walk(const fs::path& root, WalkReport* report = nullptr)
    {
        std::vector<Visit> visits;
        TreeWalker walker;
        WalkReport result = walker.Walk(root.string(), [&](const WalkEntry& entry) {
            // Returning true lets the walk go on.
            visits.push_back(Visit{entry.path, entry.key, entry.fd >= 0});
            return true;
        });
        // With a report pointer the caller judges the outcome, as tests that expect failure do;
        // otherwise the walk must succeed.
        if (report != nullptr)
            *report = std::move(result);
        else
            EXPECT_TRUE(result.Ok()) << result.errorPath << ": " << result.reason;
        return visits;
    }

    static std::vector<std::string> Paths(const std::vector<Visit>& visits)
    {
        std::vector<std::string> paths;
        for (const Visit& visit : visits)
            paths.push_back(visit.path);
        return paths;
    }

    TempFolder m_folder;
};

TEST_F(TreeWalkerTest, VisitsEveryInodeOnceAndFoldersAfterTheirContents)
{
    const auto visits = Walk(m_folder / "tree");
    const auto paths = Paths(visits);

    std::set<std::pair<dev_t, ino_t>> keys;
    for (const Visit& visit : visits)
        EXPECT_TRUE(keys.insert({visit.key.device, visit.key.inode}).second) << "visited twice: " << visit.path;
    // Two links to one file: one visit, through either name.
    const auto linked = std::count_if(paths.begin(), paths.end(), [](const std::string& path) {
        return path.ends_with("/sub/b.txt") || path.ends_with("/b-again.txt");
    });
    EXPECT_EQ(linked, 1);
    // Seven inodes: three folders, a.txt, b.txt, c.txt, the FIFO.
    EXPECT_EQ(visits.size(), 7u);

    // For every pair, a later path must not lie under an earlier one: contents come before their
    // folder, and the root comes last.
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (std::size_t j = i + 1; j < paths.size(); ++j)
            EXPECT_FALSE(paths[j].starts_with(paths[i] + "/")) << paths[i] << " was visited before its content " << paths[j];
    EXPECT_EQ(paths.back(), (m_folder / "tree").string());
}

TEST_F(TreeWalkerTest, NeverFollowsSymbolicLinks)
{
    const auto paths = Paths(Walk(m_folder / "tree"));
    for (const std::string& path : paths) {
        EXPECT_EQ(path.find("secret"), std::string::npos) << path;
        EXPECT_EQ(path.find("elsewhere"), std::string::npos) << path;
    }
    // Neither the root nor any folder above it is followed: a link swapped
    // into a parent cannot move the walk onto another tree.
    for (const char* root : {"tree/to-elsewhere", "tree/to-elsewhere/secret.txt", "tree/to-elsewhere/"}) {
        SCOPED_TRACE(root);
        WalkReport report;
        // The root itself as a link, a path through a link, and a link with a trailing slash all
        // give no visits and a failed report.
        EXPECT_TRUE(Walk(m_folder / root, &report).empty());
        EXPECT_FALSE(report.Ok());
    }
}

// FIFOs and sockets cannot carry the immutable attribute: both are visited
// unopened (their folder keeps them in place) and reported as left out.
TEST_F(TreeWalkerTest, VisitsFifosAndSocketsUnopenedAndReportsThem)
{
    const fs::path socketPath = m_folder / "tree/socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    // Binding creates the socket's file inside the tree before the walk.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    WalkReport report;
    const auto visits = Walk(m_folder / "tree", &report);
    ::close(listener);
    ASSERT_TRUE(report.Ok()) << report.reason;

    std::map<std::string, bool> opened;
    for (const Visit& visit : visits)
        opened[visit.path] = visit.opened;
    const fs::path pipePath = m_folder / "tree/pipe";
    EXPECT_FALSE(opened.at(pipePath.string()));
    EXPECT_FALSE(opened.at(socketPath.string()));
    std::map<std::string, std::string> skipped;
    for (const WalkSkip& skip : report.skipped)
        skipped[skip.path] = skip.reason;
    // Exactly the pipe and the socket are reported, each with a reason naming its kind.
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_NE(skipped[socketPath.string()].find("socket"), std::string::npos);
    EXPECT_NE(skipped[pipePath.string()].find("FIFO"), std::string::npos);
}

TEST_F(TreeWalkerTest, WalksASingleFile)
{
    const auto paths = Paths(Walk(m_folder / "tree/a.txt"));
    EXPECT_EQ(paths, std::vector<std::string>{(m_folder / "tree/a.txt").string()});
}

TEST_F(TreeWalkerTest, ReportsAMissingRoot)
{
    WalkReport report;
    EXPECT_TRUE(Walk(m_folder / "absent", &report).empty());
    EXPECT_EQ(report.error, ENOENT);
}

TEST_F(TreeWalkerTest, StopsWhenTheVisitorSaysSo)
{
    int visits = 0;
    TreeWalker walker;
    // The visitor returns false on its second call, so the walk stops there with ECANCELED.
    const WalkReport report = walker.Walk((m_folder / "tree").string(), [&](const WalkEntry&) { return ++visits < 2; });
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(report.error, ECANCELED);
}

TEST_F(TreeWalkerTest, NeverEntersAnotherMount)
{
    // Mounting needs root, so the test is skipped without it.
    OSTREL_REQUIRE_ROOT();
    std::string why;
    const auto image = LoopImage::Make(why);
    if (!image)
        OSTREL_SKIP_WITHOUT(why);
    WriteBytes(image->MountPoint() / "on-image.txt", "i");
    WriteBytes(m_folder / "same-device/on-bind.txt", "s");
    fs::create_directory(m_folder / "tree/other-device");
    fs::create_directory(m_folder / "tree/bound");
    // One bind mount brings in another device, the other a folder from the same device. Both must
    // be skipped, so the walker must tell a mount point by more than its device number.
    const BindMount other(image->MountPoint(), m_folder / "tree/other-device");
    const BindMount bound(m_folder / "same-device", m_folder / "tree/bound");
    ASSERT_TRUE(other.Mounted() && bound.Mounted()) << std::strerror(errno);

    WalkReport report;
    const auto paths = Paths(Walk(m_folder / "tree", &report));
    ASSERT_TRUE(report.Ok()) << report.reason;
    for (const std::string& path : paths) {
        EXPECT_EQ(path.find("other-device"), std::string::npos) << path;
        EXPECT_EQ(path.find("bound"), std::string::npos) << path;
    }
    std::set<std::string> skipped;
    for (const WalkSkip& skip : report.skipped)
        skipped.insert(skip.path);
    EXPECT_TRUE(skipped.contains((m_folder / "tree/other-device").string()));
    EXPECT_TRUE(skipped.contains((m_folder / "tree/bound").string()));
}

} // namespace
