// Kill -9 at random moments: a real ostreld adds, protects trees and removes
// items, and is killed while it works. After each restart the disk must
// match the store: every inode of the fixture is immutable exactly when a
// protected item covers it, and every full item denies a read.
#include "DaemonSandbox.h"
#include "DeviceClient.h"
#include "EnforceTestSupport.h"
#include "EnforcedDaemonFixture.h"

#include "protocol/ControlCodes.h"
#include "protocol/ItemCategory.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"
#include "store/ItemListLoader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kTrials = 100;
constexpr int kTrees = 3;
constexpr int kFoldersPerTree = 20;
constexpr int kFilesPerFolder = 30;
constexpr auto kSoakLimit = std::chrono::seconds(420);

// One thing the soak adds and removes: a tree, a folder inside a tree, a
// file alone or a file inside a tree (the last two share inodes with the
// tree around them).
struct SoakObject {
    std::string windows;
    bool folder = false;
    std::vector<fs::path> covers;  // the object and everything below it
};

// Whether `path` carries the immutable attribute; opens nothing, so a path
// under a full item can be asked.
bool FlagOn(const fs::path& path)
{
    struct statx status {};
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) == 0 &&
           (status.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
}

class DaemonKillSoakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREL_REQUIRE_ROOT();
        m_watchdog = std::make_unique<TestWatchdog>(m_sandbox, kSoakLimit);
        ASSERT_EQ(m_sandbox.SetPassword("secret"), 0) << m_sandbox.LogText();
        m_password = ScramblePassword("secret");
        MakeFixture();
        ASSERT_NO_THROW(m_sandbox.Start());
    }

    void TearDown() override
    {
        m_watchdog.reset();
        if (HasFailure())
            std::fprintf(stderr, "ostreld's log (tail):\n%s\n", LogTail().c_str());
    }

    void MakeFixture()
    {
        for (int t = 0; t < kTrees; ++t) {
            const std::string tree = "T" + std::to_string(t);
            SoakObject object{"C:\\" + tree + "\\", true, {m_sandbox.DriveC() / tree}};
            for (int d = 0; d < kFoldersPerTree; ++d) {
                const fs::path folder = m_sandbox.DriveC() / tree / ("d" + std::to_string(d));
                fs::create_directories(folder);
                object.covers.push_back(folder);
                for (int f = 0; f < kFilesPerFolder; ++f) {
                    WriteTestFile(folder / ("f" + std::to_string(f)), "x");
                    object.covers.push_back(folder / ("f" + std::to_string(f)));
                }
            }
            m_objects.push_back(std::move(object));
        }
        m_objects.push_back(FolderInside("T1", 3));
        m_objects.push_back(FileAt("T0\\d0\\f0", m_sandbox.DriveC() / "T0/d0/f0"));
        WriteTestFile(m_sandbox.DriveC() / "loose.txt", "loose");
        m_objects.push_back(FileAt("loose.txt", m_sandbox.DriveC() / "loose.txt"));
    }

    SoakObject FolderInside(const std::string& tree, int index)
    {
        const fs::path folder = m_sandbox.DriveC() / tree / ("d" + std::to_string(index));
        SoakObject object{"C:\\" + tree + "\\d" + std::to_string(index) + "\\", true, {folder}};
        for (int f = 0; f < kFilesPerFolder; ++f)
            object.covers.push_back(folder / ("f" + std::to_string(f)));
        return object;
    }

    static SoakObject FileAt(const std::string& windowsRelative, const fs::path& host)
    {
        return {"C:\\" + windowsRelative, false, {host}};
    }

    // The category each protected path item of the store has, read through
    // the list files the daemon writes.
    std::map<std::string, ItemCategory> StoredItems()
    {
        DeviceClient client;
        std::map<std::string, ItemCategory> items;
        if (!client.Connect(m_sandbox.SocketPath()) || client.Call(IOCTL_INIT_LIST, {}, 0).result == 0) {
            ADD_FAILURE() << "the list files could not be had from the daemon";
            return items;
        }
        ItemLists lists;
        LoadItemLists(m_sandbox.DataFolder(), lists);
        for (ItemCategory category : {WriteFolder, FullFolder, WriteFile, FullFile}) {
            for (const auto& item : lists[category]) {
                if (item.State() == Protected)
                    items[std::string(item.Path())] = category;
            }
        }
        return items;
    }

    // Sends an add or a removal on a connection of its own; true when the
    // daemon answered success.
    std::future<bool> SendAsync(std::uint32_t code, const std::string& record)
    {
        return std::async(std::launch::async, [this, code, record] {
            DeviceClient client;
            return client.Connect(m_sandbox.SocketPath()) && client.SendText(code, record);
        });
    }

    Clock::duration TimeOf(std::uint32_t code, const std::string& record)
    {
        const auto start = Clock::now();
        EXPECT_TRUE(SendAsync(code, record).get()) << "the calibration call failed";
        return Clock::now() - start;
    }

    // Kill moments for one kind of object: from its start to a little past
    // the slower of its add and its removal, timed once here.
    std::uniform_int_distribution<long long> KillWindow(const SoakObject& object, ItemCategory category)
    {
        const auto add = TimeOf(IOCTL_ADD_ITEM, FormatAddRecord(object.windows, m_password, category));
        const auto remove = TimeOf(IOCTL_REMOVE_ITEM, FormatRemoveRecord(object.windows, m_password, category));
        const auto slower = std::chrono::duration_cast<std::chrono::microseconds>(std::max(add, remove));
        return std::uniform_int_distribution<long long>(0, slower.count() * 13 / 10);
    }

    // The first password check after a start pays the full hash, which
    // changes nothing on disk; later checks of the same password do not pay
    // it, so a check before each trial puts the kill moments in the work.
    void CheckPassword()
    {
        DeviceClient client;
        ASSERT_TRUE(client.Connect(m_sandbox.SocketPath()));
        ASSERT_TRUE(client.SendText(IOCTL_CHECK_PASSWORD, m_password));
    }

    // What the disk should show with these items in the store, against what
    // it shows; one line per path that differs, and one per full item that
    // lets a read through.
    std::vector<std::string> Mismatches(const std::map<std::string, ItemCategory>& stored)
    {
        std::set<fs::path> covered;
        std::vector<fs::path> everything;
        for (const auto& object : m_objects) {
            everything.insert(everything.end(), object.covers.begin(), object.covers.end());
            if (stored.contains(object.windows))
                covered.insert(object.covers.begin(), object.covers.end());
        }
        std::vector<std::string> found;
        for (const auto& path : std::set<fs::path>(everything.begin(), everything.end())) {
            const bool expected = covered.contains(path);
            if (FlagOn(path) != expected)
                found.push_back(path.lexically_relative(m_sandbox.DriveC()).string() +
                                (expected ? ": covered by an item but mutable" : ": immutable with no item covering it"));
        }
        for (const auto& object : m_objects) {
            const auto item = stored.find(object.windows);
            if (item == stored.end() || !IsFullCategory(item->second))
                continue;
            const fs::path file = object.covers.back();
            const int error = InChild([&] { return ChildOp::Read(file); });
            if (error != EPERM)
                found.push_back(object.windows + ": full item, a read of " + file.filename().string() +
                                " gave " + std::to_string(error) + " instead of EPERM");
        }
        return found;
    }

    // How many paths of `object` carry the flag now (between a kill and the
    // restart, this tells whether the kill came in the middle of a walk).
    std::size_t FlaggedIn(const SoakObject& object) const
    {
        std::size_t flagged = 0;
        for (const auto& path : object.covers)
            flagged += FlagOn(path) ? 1 : 0;
        return flagged;
    }

    std::string LogTail() const
    {
        const std::string log = m_sandbox.LogText();
        return log.size() > 8000 ? log.substr(log.size() - 8000) : log;
    }

    static std::uint32_t SoakSeed()
    {
        const char* text = std::getenv("OSTREL_SOAK_SEED");
        return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
    }

    DaemonSandbox m_sandbox;
    std::string m_password;
    std::vector<SoakObject> m_objects;
    std::unique_ptr<TestWatchdog> m_watchdog;
};

TEST_F(DaemonKillSoakTest, EveryKillLeavesTheDiskMatchingTheStoreAfterARestart)
{
    const SoakObject& tree = m_objects.front();
    const SoakObject& file = m_objects.back();
    CheckPassword();
    auto treeWindow = KillWindow(tree, WriteFolder);
    auto fileWindow = KillWindow(file, WriteFile);
    ASSERT_TRUE(Mismatches(StoredItems()).empty()) << "the fixture starts clean";

    const std::uint32_t seed = SoakSeed();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pickObject(0, m_objects.size() - 1);
    std::bernoulli_distribution pickFull(0.5);

    int matching = 0;
    int midWalk = 0;
    int interrupted = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto stored = StoredItems();
        CheckPassword();
        const SoakObject& object = m_objects[pickObject(random)];
        const auto present = stored.find(object.windows);
        std::string operation;
        std::future<bool> answer;
        if (present != stored.end()) {
            operation = "remove " + object.windows;
            answer = SendAsync(IOCTL_REMOVE_ITEM, FormatRemoveRecord(object.windows, m_password, present->second));
        } else {
            const bool full = pickFull(random);
            const ItemCategory category = object.folder ? (full ? FullFolder : WriteFolder) : (full ? FullFile : WriteFile);
            operation = "add " + object.windows + " as category " + std::to_string(category);
            answer = SendAsync(IOCTL_ADD_ITEM, FormatAddRecord(object.windows, m_password, category));
        }
        const auto delay = (object.folder ? treeWindow : fileWindow)(random);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        const bool beforeTheAnswer = answer.wait_for(0s) != std::future_status::ready;
        m_sandbox.Kill();
        const bool answered = answer.get();
        interrupted += beforeTheAnswer ? 1 : 0;
        const std::size_t flagged = FlaggedIn(object);
        midWalk += flagged > 0 && flagged < object.covers.size() ? 1 : 0;

        ASSERT_NO_THROW(m_sandbox.Start()) << "trial " << trial;
        const auto after = StoredItems();
        const auto wrong = Mismatches(after);
        if (wrong.empty()) {
            ++matching;
            continue;
        }
        std::ostringstream report;
        report << "trial " << trial << " (seed " << seed << "): " << operation << ", killed after "
               << delay << " us, " << (answered ? "answered success" : "not answered success") << ", "
               << flagged << " of " << object.covers.size() << " of its paths flagged at the kill\nthe store:";
        for (const auto& [path, category] : after)
            report << " " << path << " (" << category << ")";
        report << "\nthe disk:";
        for (std::size_t i = 0; i < wrong.size() && i < 40; ++i)
            report << "\n  " << wrong[i];
        if (wrong.size() > 40)
            report << "\n  ... and " << wrong.size() - 40 << " more";
        ADD_FAILURE() << report.str();
    }
    std::printf("soak: %d of %d trials left the disk matching the store (seed %u); %d kills came before the "
                "daemon answered, %d of them with an object partly flagged; kill moments %lld-%lld us (trees), "
                "%lld-%lld us (files)\n",
                matching, kTrials, seed, interrupted, midWalk, treeWindow.min(), treeWindow.max(), fileWindow.min(),
                fileWindow.max());
    RecordProperty("matching_trials", matching);
    RecordProperty("kills_before_the_answer", interrupted);
    RecordProperty("kills_mid_walk", midWalk);
    EXPECT_EQ(matching, kTrials);
}

} // namespace
