// Adding items against the recording daemon: the records sent, byte for
// byte and in order, and the lists afterwards.
#include "protocol/ControlCodes.h"
#include "driver/DriverChannel.h"
#include "store/AddItems.h"
#include "support/RecordingDeviceServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Record puts this between the path and the code, so a record such as C:\A,P,w,3 holds three
// commas; the daemon stub in SetUp reads the path only up to the first one.
constexpr const char* kPassword = "P,w"; // a comma of its own travels unchanged

// Makes every wait the channel asks for return at once, so a case never sleeps.
class NoSleeper : public Sleeper {
public:
    void SleepMs(unsigned) override {}
};

// Collects the paths in list order, so one EXPECT_EQ checks both the members and their order.
std::vector<std::string> Paths(const ItemList& list)
{
    std::vector<std::string> paths;
    for (const auto& item : list)
        paths.emplace_back(item.Path());
    return paths;
}

// Each recorded add input is expected to be the record's bytes followed by a single zero byte.
std::vector<std::uint8_t> WithNul(const std::string& record)
{
    std::vector<std::uint8_t> bytes(record.begin(), record.end());
    bytes.push_back(0);
    return bytes;
}

// Example: Record("C:\\DATA\\", 1) gives C:\DATA\,P,w,1, the form a folder under write protection
// is sent in.
std::string Record(const std::string& path, int code)
{
    return path + "," + kPassword + "," + std::to_string(code);
}

// The recording daemon takes every add record except those of the paths the
// test refuses.
class AddItemsTest : public ::testing::Test {
protected:
    // The server is set up at the file path the channel then opens, and a failed Open ends the
    // test here.
    void SetUp() override
    {
        // Answer 1 takes the record and 0 refuses it; m_refused is read at each request, so a case
        // may change it after SetUp.
        m_server = std::make_unique<RecordingDeviceServer>(m_folder / "Ostrel.vxd", [this](const RecordedRequest& r) {
            const std::string text(r.input.begin(), r.input.end());
            const std::string path = text.substr(0, text.find(','));
            return ScriptedAnswer{m_refused.count(path) != 0 ? 0u : 1u, {}};
        });
        ASSERT_EQ(m_channel.Open(), 0);
    }

    // Runs the add against the fixture's lists and lock and sends each record through the channel;
    // the returned entries are the adds that were not kept.
    std::vector<RefusedAdd> Add(const AddRequest& request)
    {
        return AddItems(request, m_lists, m_listsMutex, kPassword,
                        [this](std::uint32_t code, std::string_view text) { return m_channel.Send(code, text); });
    }

    // Declared before the server and channel, which are built from its path; members are destroyed
    // in reverse order, so the channel and the server go before the folder.
    TempFolder m_folder;
    std::set<std::string> m_refused;
    std::unique_ptr<RecordingDeviceServer> m_server;
    // Declared before m_channel, which is built holding it.
    NoSleeper m_sleeper;
    DriverChannel m_channel{m_sleeper, m_folder / "Ostrel.vxd"};
    ItemLists m_lists;
    std::mutex m_listsMutex;
};

TEST_F(AddItemsTest, SendsOneAddRecordPerNewPathAndKeepsWhatTheDaemonTakes)
{
    struct Case {
        const char* what;
        AddRequest request;
        std::vector<std::pair<std::string, ItemCategory>> present;
        std::set<std::string> refusedByDaemon;
        std::vector<std::string> sent;
        std::map<ItemCategory, std::vector<std::string>> lists;
        std::vector<RefusedAdd> refused;
    };
    const std::string tooLong = "C:\\" + std::string(257, 'x');
    // Fields run: description, request as {item type, write, full, paths}, items already present,
    // paths the daemon refuses, records expected in order, lists expected afterwards, refused
    // adds. For the comma case, ",C:\A,,C:\B" splits into "", "C:\A", "", "C:\B"; the second "" is
    // already in the list when it is reached, so three records go out.
    const Case cases[] = {
        {"two files, both protections: write first, then full",
         {1, true, true, "C:\\A.TXT,C:\\B.TXT"}, {}, {},
         {Record("C:\\A.TXT", 3), Record("C:\\B.TXT", 3), Record("C:\\A.TXT", 4), Record("C:\\B.TXT", 4)},
         {{WriteFile, {"C:\\A.TXT", "C:\\B.TXT"}}, {FullFile, {"C:\\A.TXT", "C:\\B.TXT"}}}, {}},
        {"a folder gets one backslash",
         {2, true, false, "C:\\DATA"}, {}, {}, {Record("C:\\DATA\\", 1)}, {{WriteFolder, {"C:\\DATA\\"}}}, {}},
        {"the same folder again, in another case, sends nothing",
         {2, true, false, "c:\\data"}, {{"C:\\DATA\\", WriteFolder}}, {}, {}, {{WriteFolder, {"C:\\DATA\\"}}}, {}},
        {"a present folder is skipped in one list and added to the other",
         {2, true, true, "C:\\DATA"}, {{"C:\\DATA\\", WriteFolder}}, {}, {Record("C:\\DATA\\", 2)},
         {{WriteFolder, {"C:\\DATA\\"}}, {FullFolder, {"C:\\DATA\\"}}}, {}},
        {"a drive is its letter; full protection is 5",
         {3, false, true, "D"}, {}, {}, {Record("D", 5)}, {{FullDrive, {"D"}}, {WriteDrive, {}}}, {}},
        {"write protection of a drive is 6", {3, true, false, "E"}, {}, {}, {Record("E", 6)}, {{WriteDrive, {"E"}}}, {}},
        {"a drive root as a folder doubles its backslash",
         {2, true, false, "C:\\"}, {}, {}, {Record("C:\\\\", 1)}, {{WriteFolder, {"C:\\\\"}}}, {}},
        {"leading and doubled commas are empty paths; the second empty one is present by then",
         {1, true, false, ",C:\\A,,C:\\B"}, {}, {},
         {Record("", 3), Record("C:\\A", 3), Record("C:\\B", 3)}, {{WriteFile, {"", "C:\\A", "C:\\B"}}}, {}},
        {"a comma at the very end adds nothing",
         {1, false, true, "C:\\A,"}, {}, {}, {Record("C:\\A", 4)}, {{FullFile, {"C:\\A"}}}, {}},
        {"a refused path is not kept and is reported; the others stay",
         {1, true, false, "C:\\A,/etc/B,C:\\C"}, {}, {"/etc/B"},
         {Record("C:\\A", 3), Record("/etc/B", 3), Record("C:\\C", 3)}, {{WriteFile, {"C:\\A", "C:\\C"}}},
         {{"/etc/B", WriteFile}}},
        {"a refused folder is reported under each protection",
         {2, true, true, "C:\\SYS"}, {}, {"C:\\SYS\\"}, {Record("C:\\SYS\\", 1), Record("C:\\SYS\\", 2)},
         {{WriteFolder, {}}, {FullFolder, {}}}, {{"C:\\SYS\\", WriteFolder}, {"C:\\SYS\\", FullFolder}}},
        {"a path over 259 bytes is not sent", {1, true, false, tooLong + ",C:\\A"}, {}, {}, {Record("C:\\A", 3)},
         {{WriteFile, {"C:\\A"}}}, {{tooLong, WriteFile}}},
        {"no protection chosen sends nothing", {1, false, false, "C:\\A"}, {}, {}, {}, {{WriteFile, {}}}, {}},
        {"no item type sends nothing", {0, true, true, ""}, {}, {}, {}, {{WriteFile, {}}}, {}},
        {"an empty path sends nothing", {1, true, true, ""}, {}, {}, {}, {{WriteFile, {}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_lists = ItemLists();
        // Items already present must not be sent again, and matching ignores letter case, as the
        // c:\data case shows.
        for (const auto& [path, category] : c.present)
            m_lists[category].Append(ProtectedItem(path));
        m_refused = c.refusedByDaemon;
        // The request log keeps every earlier case's records, so only those after this count
        // belong to this case.
        const std::size_t before = m_server->Requests().size();

        const std::vector<RefusedAdd> refused = Add(c.request);

        const auto requests = m_server->Requests();
        // ASSERT rather than EXPECT so the loop below never indexes past the recorded requests.
        ASSERT_EQ(requests.size() - before, c.sent.size());
        for (std::size_t i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(requests[before + i].code, IOCTL_ADD_ITEM);
            EXPECT_EQ(requests[before + i].input, WithNul(c.sent[i])) << c.sent[i];
        }
        for (const auto& [category, paths] : c.lists)
            EXPECT_EQ(Paths(m_lists[category]), paths) << "category " << category;
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(AddItemPaths, CategoriesAndPartsFollowTheItemType)
{
    // Item type 1, 2 or 3 maps to the file, folder or drive list, with the flag choosing full over
    // write; type 4 gives NoCategory.
    EXPECT_EQ(AddCategory(1, false), WriteFile);
    EXPECT_EQ(AddCategory(1, true), FullFile);
    EXPECT_EQ(AddCategory(2, false), WriteFolder);
    EXPECT_EQ(AddCategory(2, true), FullFolder);
    EXPECT_EQ(AddCategory(3, false), WriteDrive);
    EXPECT_EQ(AddCategory(3, true), FullDrive);
    EXPECT_EQ(AddCategory(4, true), NoCategory);
    // File paths split at each comma with a trailing empty piece dropped, so "," gives one empty
    // path.
    EXPECT_EQ(PathsToAdd(1, "a,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(PathsToAdd(1, ","), (std::vector<std::string>{""}));
    EXPECT_EQ(PathsToAdd(2, "C:\\A,B"), (std::vector<std::string>{"C:\\A,B\\"})) << "a folder is never taken apart";
    EXPECT_EQ(PathsToAdd(3, "D"), (std::vector<std::string>{"D"}));
    EXPECT_TRUE(PathsToAdd(0, "D").empty());
}

} // namespace
