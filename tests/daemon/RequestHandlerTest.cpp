// The request handler over the registry, without root: an accepted request
// reaches the enforcement layer, and one that is refused (wrong password,
// failed enforcement, bad record) answers 0 and changes nothing.
#include "RegistryFixture.h"

#include "daemon/PasswordVault.h"
#include "daemon/RequestHandler.h"
#include "protocol/ControlCodes.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"

#include <array>
#include <fstream>
#include <thread>

namespace {

using Calls = std::vector<std::string>;

class RequestHandlerTest : public RegistryFixture {
protected:
    // One slow hash for the whole suite.
    static void SetUpTestSuite() { s_hash = PasswordVault::HashScrambled(ScramblePassword("secret")); }

    void SetUp() override
    {
        RegistryFixture::SetUp();
        m_registry.Start();
        m_enforcement.TakeCalls();
    }

    void CreateOnC(const std::string& relative)
    {
        std::filesystem::create_directories(std::filesystem::path(OnC(relative)).parent_path());
        std::ofstream(OnC(relative)) << "x";
    }

    std::uint32_t Send(std::uint32_t code, const std::string& text)
    {
        std::vector<std::uint8_t> input(text.begin(), text.end());
        input.push_back(0);
        return m_handler.Handle(code, input, Peer{}).result;
    }

    static inline std::string s_hash;
    const std::string m_password = ScramblePassword("secret");
    const std::string m_wrong = ScramblePassword("guess");
    PasswordVault m_vault{s_hash};
    RequestHandler m_handler{m_registry, m_vault, m_database};
};

TEST_F(RequestHandlerTest, AcceptedItemRequestsReachTheEnforcer)
{
    CreateOnC("REPORT.DOC");
    struct Step {
        const char* what;
        std::uint32_t code;
        std::string text;
        Calls calls;
    };
    const Step steps[] = {
        {"add", IOCTL_ADD_ITEM, FormatAddRecord("C:\\REPORT.DOC", m_password, FullFile),
         {"apply 1 4 " + OnC("REPORT.DOC")}},
        {"pause", IOCTL_SET_ITEM_STATE, FormatStateRecord("c:\\report.doc", m_password, FullFile, Paused), {"lift 1"}},
        {"resume all", IOCTL_RESUME_ALL, m_password, {"apply 1 4 " + OnC("REPORT.DOC")}},
        {"exit", IOCTL_EXIT, m_password, {"lift 1"}},
        {"init list", IOCTL_INIT_LIST, "", {"apply 1 4 " + OnC("REPORT.DOC")}},
        {"pause all", IOCTL_PAUSE_ALL, m_password, {"lift 1"}},
        {"remove", IOCTL_REMOVE_ITEM, FormatRemoveRecord("C:\\REPORT.DOC", m_password, FullFile), {"lift 1"}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Send(step.code, step.text), 1u) << step.what;
        EXPECT_EQ(m_enforcement.TakeCalls(), step.calls) << step.what;
    }
    EXPECT_TRUE(m_database.LoadItems().empty());
}

TEST_F(RequestHandlerTest, RefusedRequestsAnswerZeroAndChangeNothing)
{
    CreateOnC("KEEP.TXT");
    CreateOnC("LOCKED.TXT");
    ASSERT_EQ(Send(IOCTL_ADD_ITEM, FormatAddRecord("C:\\KEEP.TXT", m_password, WriteFile)), 1u);
    m_enforcement.TakeCalls();
    m_enforcement.m_failing = {OnC("LOCKED.TXT")};
    struct Case {
        const char* what;
        std::uint32_t code;
        std::string text;
        Calls calls; // what reached the enforcer before the refusal
    };
    const Case cases[] = {
        {"enforcement fails", IOCTL_ADD_ITEM, FormatAddRecord("C:\\LOCKED.TXT", m_password, WriteFile),
         {"apply 2 3 " + OnC("LOCKED.TXT")}},
        {"wrong password on add", IOCTL_ADD_ITEM, FormatAddRecord("C:\\LOCKED.TXT", m_wrong, WriteFile), {}},
        {"no such file", IOCTL_ADD_ITEM, FormatAddRecord("C:\\MISSING.TXT", m_password, WriteFile), {}},
        {"already present", IOCTL_ADD_ITEM, FormatAddRecord("c:\\keep.txt", m_password, WriteFile), {}},
        {"wrong password on remove", IOCTL_REMOVE_ITEM, FormatRemoveRecord("C:\\KEEP.TXT", m_wrong, WriteFile), {}},
        {"wrong password on pause", IOCTL_SET_ITEM_STATE,
         FormatStateRecord("C:\\KEEP.TXT", m_wrong, WriteFile, Paused), {}},
        {"wrong password on pause all", IOCTL_PAUSE_ALL, m_wrong, {}},
        {"wrong password on exit", IOCTL_EXIT, m_wrong, {}},
        {"not a record", IOCTL_ADD_ITEM, "C:\\KEEP.TXT", {}},
        {"unknown code", 1004, m_password, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.code, c.text), 0u) << c.what;
        EXPECT_EQ(m_enforcement.TakeCalls(), c.calls) << c.what;
    }
    EXPECT_EQ(m_enforcement.InForce(), (std::set<std::int64_t>{1}));
    EXPECT_EQ(m_registry.State(), kStateReady);
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Protected}));
    EXPECT_EQ(Listed(WriteFile), (std::vector<std::string>{"C:\\KEEP.TXT"}));
}

// A lift that fails is no success: the answer is 0 and the item stays,
// protected again, in the store and the list files.
TEST_F(RequestHandlerTest, FailedLiftsAnswerZeroAndKeepTheItem)
{
    CreateOnC("KEEP.TXT");
    ASSERT_EQ(Send(IOCTL_ADD_ITEM, FormatAddRecord("C:\\KEEP.TXT", m_password, WriteFile)), 1u);
    m_enforcement.TakeCalls();
    m_enforcement.m_liftFailing = {1};
    const Calls liftThenBack = {"lift 1", "apply 1 3 " + OnC("KEEP.TXT")};
    struct Case {
        const char* what;
        std::uint32_t code;
        std::string text;
    };
    const Case cases[] = {
        {"remove", IOCTL_REMOVE_ITEM, FormatRemoveRecord("C:\\KEEP.TXT", m_password, WriteFile)},
        {"pause", IOCTL_SET_ITEM_STATE, FormatStateRecord("C:\\KEEP.TXT", m_password, WriteFile, Paused)},
        {"pause all", IOCTL_PAUSE_ALL, m_password},
        {"exit", IOCTL_EXIT, m_password},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.code, c.text), 0u) << c.what;
        EXPECT_EQ(m_enforcement.TakeCalls(), liftThenBack) << c.what;
        EXPECT_EQ(m_enforcement.InForce(), (std::set<std::int64_t>{1})) << c.what;
        EXPECT_EQ(m_registry.State(), kStateReady) << c.what;
        EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Protected})) << c.what;
        EXPECT_EQ(Listed(WriteFile), (std::vector<std::string>{"C:\\KEEP.TXT"})) << c.what;
    }
    // Once the lift goes through, the same remove is accepted.
    m_enforcement.m_liftFailing.clear();
    EXPECT_EQ(Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord("C:\\KEEP.TXT", m_password, WriteFile)), 1u);
    EXPECT_TRUE(m_database.LoadItems().empty());
}

// The list files are what the program reads at start: when they cannot be
// written, building the list answers 0 (and 1 again once they can).
TEST_F(RequestHandlerTest, InitListAnswersZeroWhenTheListFilesCannotBeWritten)
{
    const std::filesystem::path data = m_root / "data";
    std::filesystem::remove_all(data);
    std::ofstream(data) << "a file where the list folder was";
    EXPECT_EQ(Send(IOCTL_INIT_LIST, ""), 0u);
    std::filesystem::remove(data);
    std::filesystem::create_directories(data);
    EXPECT_EQ(Send(IOCTL_INIT_LIST, ""), 1u);
}

// An add checks the password before it looks at the disk: a wrong password
// is refused as such (and counted) whether the path exists or not, so the
// answer tells nothing of which paths exist.
TEST_F(RequestHandlerTest, AddChecksThePasswordBeforeTheDisk)
{
    CreateOnC("THERE.TXT");
    struct Case {
        const char* what;
        std::string path;
        bool rightPassword;
        std::uint32_t result;
        PasswordOutcome password;
    };
    const Case cases[] = {
        {"wrong password, the path exists", "C:\\THERE.TXT", false, 0, PasswordOutcome::Refused},
        {"wrong password, no such path", "C:\\NOT-THERE.TXT", false, 0, PasswordOutcome::Refused},
        {"right password, no such path", "C:\\NOT-THERE.TXT", true, 0, PasswordOutcome::Accepted},
        {"right password, the path exists", "C:\\THERE.TXT", true, 1, PasswordOutcome::Accepted},
    };
    for (const Case& c : cases) {
        const std::string text = FormatAddRecord(c.path, c.rightPassword ? m_password : m_wrong, WriteFile);
        std::vector<std::uint8_t> input(text.begin(), text.end());
        input.push_back(0);
        const Answer answer = m_handler.Handle(IOCTL_ADD_ITEM, input, Peer{});
        EXPECT_EQ(answer.result, c.result) << c.what;
        EXPECT_EQ(answer.password, c.password) << c.what;
    }
    EXPECT_EQ(m_enforcement.TakeCalls(), Calls{"apply 1 3 " + OnC("THERE.TXT")});
}

// Two changes from the same password at once: one wins, and the store and
// the running vault hold the same new password afterwards.
TEST_F(RequestHandlerTest, ConcurrentPasswordChangesLeaveStoreAndVaultAgreeing)
{
    const std::array<std::string, 2> replacements = {ScramblePassword("bravo"), ScramblePassword("charlie")};
    std::array<std::uint32_t, 2> results{};
    std::vector<std::thread> changers;
    for (std::size_t i = 0; i < replacements.size(); ++i)
        changers.emplace_back(
            [&, i] { results[i] = Send(IOCTL_CHANGE_PASSWORD, m_password + "," + replacements[i] + ","); });
    for (std::thread& changer : changers)
        changer.join();

    ASSERT_EQ(results[0] + results[1], 1u) << "exactly one change is accepted";
    const std::string& winner = replacements[results[0] == 1 ? 0 : 1];
    const std::string& loser = replacements[results[0] == 1 ? 1 : 0];
    const auto stored = m_database.PasswordHash();
    ASSERT_TRUE(stored.has_value());
    PasswordVault fromStore(*stored);
    EXPECT_TRUE(fromStore.Accept(winner));
    EXPECT_TRUE(m_vault.Accept(winner));
    EXPECT_FALSE(m_vault.Accept(loser));
}

// Before any password was accepted in this run, a change whose current
// password holds commas is read every way up to a bound, each wrong reading
// counted for the throttle.
TEST_F(RequestHandlerTest, PasswordChangeFindsTheReadingOfACurrentPasswordWithCommas)
{
    const std::string current = "q,,r";
    const std::string next = ScramblePassword("next");
    const auto change = [&](const std::string& text) {
        const std::vector<std::uint8_t> input(text.c_str(), text.c_str() + text.size() + 1);
        return m_handler.Handle(IOCTL_CHANGE_PASSWORD, input, Peer{});
    };
    m_vault.Replace(PasswordVault::HashScrambled(current));

    // Readings "q", "q,", "q,,s": three wrong slow checks.
    const Answer wrong = change("q,,s," + next + ",");
    EXPECT_EQ(wrong.result, 0u);
    EXPECT_EQ(wrong.password, PasswordOutcome::Refused);
    EXPECT_EQ(wrong.wrongChecks, 3u);
    // Many commas: only the bounded number of readings is checked.
    const Answer many = change("q,,,,,,,,,r," + next + ",");
    EXPECT_EQ(many.result, 0u);
    EXPECT_EQ(many.wrongChecks, RequestHandler::kChangeReadingsChecked);

    const Answer right = change(current + "," + next + ",");
    EXPECT_EQ(right.result, 1u);
    EXPECT_EQ(right.password, PasswordOutcome::Accepted);
    EXPECT_TRUE(m_vault.Accept(next));
    EXPECT_FALSE(m_vault.Accept(current));
}

TEST_F(RequestHandlerTest, StartupLinkIsAnsweredButNotStored)
{
    EXPECT_EQ(Send(IOCTL_SET_STARTUP_LINK, "C:\\home\\ann\\.config\\autostart\\WinOstrel.LNK"), 1u);
    EXPECT_EQ(m_handler.Handle(IOCTL_SET_STARTUP_LINK, std::vector<std::uint8_t>{'x'}, Peer{}).result, 0u);
    EXPECT_TRUE(m_enforcement.TakeCalls().empty());
    EXPECT_EQ(m_registry.State(), kStateReady);
}

} // namespace
