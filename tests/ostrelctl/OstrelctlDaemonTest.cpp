/*
 * Runs the control program end to end against a real enforcing daemon in a sandbox and checks exit
 * status, output text, JSON listings and what CarriesImmutable reports for files after each
 * command. OstrelctlTest wraps RunCtl with the sandbox password as default input and adds helpers
 * that list items, find one by host path and write a policy file. The tests cover adding, pausing
 * and removing items, inferring their kind, refusals, status counts, changing the password,
 * applying a policy and lifting protection after a stop. DenialLogTest protects one file every
 * user can reach and forks processes under kHostileUid whose opens must fail. It checks the log
 * records, status counts, follow mode through RunningCtl, and the bounded recording rate during a
 * storm of opens.
 */
#include "CtlProcess.h"
#include "EnforcedDaemonFixture.h"
#include "OtherUser.h"
#include "protocol/PasswordTransform.h"
#include "protocol/QueryAnswers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using nlohmann::json;

// ostrelctl against the real daemon of the sandbox, with its password
// "secret" on standard input unless a test gives another.
class OstrelctlTest : public EnforcedDaemonTest {
protected:
    CtlResult Ctl(const std::vector<std::string>& arguments, const std::string& input = "secret\n")
    {
        // Every call starts a new process against the sandbox's sysroot; the default input is the
        // sandbox password followed by a newline.
        return RunCtl(m_sandbox.Sysroot(), arguments, input);
    }

    json ListJson()
    {
        const CtlResult result = Ctl({"list", "--json"});
        // A failed run is reported but parsing still goes ahead; output that is not JSON makes
        // json::parse throw, which also fails the test.
        EXPECT_EQ(result.status, 0) << result.err;
        return json::parse(result.out);
    }

    // The listed item with this host path, or null.
    json Listed(const std::filesystem::path& host)
    {
        // Compares the host_path text exactly, so folders must be looked up with their trailing
        // slash.
        for (const json& item : ListJson()) {
            if (item["host_path"] == host.string())
                return item;
        }
        return nullptr;
    }

    std::filesystem::path WritePolicy(const std::string& text)
    {
        const auto file = m_sandbox.Root() / "policy.txt";
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is returned.
        std::ofstream(file) << text;
        return file;
    }
};

TEST_F(OstrelctlTest, AddPauseResumeRemoveAHostFolderEnforcesEachStep)
{
    MakeOnDriveC("docs/a.txt");
    const auto folder = OnDriveC("docs");

    // The folder is given by its host path without a trailing slash.
    CtlResult result = Ctl({"add", "--write", folder.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("added write-folder C:\\docs\\"), std::string::npos) << result.out;
    EXPECT_TRUE(CarriesImmutable(folder / "a.txt"));
    // Listed folders carry a trailing slash in host_path and a trailing backslash in path.
    json item = Listed(folder.string() + "/");
    ASSERT_FALSE(item.is_null());
    EXPECT_EQ(item["category"], "write-folder");
    EXPECT_EQ(item["kind"], "folder");
    EXPECT_EQ(item["protection"], "write");
    EXPECT_EQ(item["state"], "protected");
    EXPECT_EQ(item["path"], "C:\\docs\\");

    // The same item can be named by its drive-letter form, as here, or by its host path with a
    // trailing slash (resume) or without one (remove).
    result = Ctl({"pause", "C:\\docs\\"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(CarriesImmutable(folder / "a.txt"));
    EXPECT_EQ(Listed(folder.string() + "/")["state"], "paused");

    result = Ctl({"resume", folder.string() + "/"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(CarriesImmutable(folder / "a.txt"));

    result = Ctl({"remove", folder.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(CarriesImmutable(folder / "a.txt"));
    // After removal the protection is off and the list is empty.
    EXPECT_TRUE(ListJson().empty());
}

TEST_F(OstrelctlTest, KindIsInferredForFilesFoldersAndDrives)
{
    MakeOnDriveC("plain.txt");
    MakeOnDriveC("tree/");
    struct Case {
        std::string given;
        std::vector<std::string> options;
        std::string category;
        std::string path;
    };
    // A file given with --full becomes full-file; a folder named without a trailing backslash and
    // without options becomes write-folder, and its listed path gains the backslash.
    std::vector<Case> cases{
        {OnDriveC("plain.txt").string(), {"--full"}, "full-file", "C:\\plain.txt"},
        {"C:\\tree", {}, "write-folder", "C:\\tree\\"},
    };
    if (m_sandbox.DriveDIsMounted())
        cases.push_back({m_sandbox.DriveD().string(), {"--write"}, "write-drive", "D"});
    for (const Case& entry : cases) {
        std::vector<std::string> arguments{"add"};
        arguments.insert(arguments.end(), entry.options.begin(), entry.options.end());
        arguments.push_back(entry.given);
        const CtlResult result = Ctl(arguments);
        EXPECT_EQ(result.status, 0) << entry.given << ": " << result.err;
    }
    const json items = ListJson();
    // One listed item for each case.
    ASSERT_EQ(items.size(), cases.size());
    for (const Case& entry : cases) {
        const auto listed = std::find_if(items.begin(), items.end(),
                                         [&](const json& item) { return item["path"] == entry.path; });
        ASSERT_NE(listed, items.end()) << entry.given;
        EXPECT_EQ((*listed)["category"], entry.category) << entry.given;
    }
    // Removes each item by the same form it was added with.
    for (const Case& entry : cases)
        EXPECT_EQ(Ctl({"remove", entry.given}).status, 0) << entry.given;
}

TEST_F(OstrelctlTest, RefusalsEndWithStatusOneAndAReason)
{
    MakeOnDriveC("kept.txt");
    // Added first so the "already listed" case has something to collide with, and so the end can
    // check the refusals left it protected.
    ASSERT_EQ(Ctl({"add", OnDriveC("kept.txt").string()}).status, 0);
    // The daemon's own data folder, reachable as a drive: never protected.
    m_sandbox.MapDrive('E', m_sandbox.DataFolder());
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string reason;
    };
    // Status 1 covers the cases where the daemon answered with a refusal; status 2 covers bad
    // paths, a missing password and an unreadable --since value.
    const std::vector<Case> cases{
        {{"add", OnDriveC("kept.txt").string()}, "secret\n", 1, "already listed"},
        {{"add", OnDriveC("kept.txt").string()}, "wrong\n", 1, "refused the password"},
        {{"list"}, "wrong\n", 1, "refused the password"},
        {{"pause-all"}, "wrong\n", 1, "refused the password"},
        {{"exit"}, "wrong\n", 1, "refused the password"},
        {{"remove", "C:\\never.txt"}, "secret\n", 1, "no such item"},
        {{"pause", OnDriveC("other/").string()}, "secret\n", 1, "no such item"},
        {{"add", "E:\\private\\"}, "secret\n", 1, "ostreld refused to protect it"},
        {{"add", OnDriveC("missing.txt").string()}, "secret\n", 2, "no such file or folder"},
        {{"add", "Q:\\x"}, "secret\n", 2, "Q:\\x"},
        {{"list"}, "", 2, "no password given"},
        {{"log"}, "wrong\n", 1, "refused the password"},
        {{"log", "--since", "last tuesday"}, "secret\n", 2, "--since takes"},
    };
    for (const Case& entry : cases) {
        const CtlResult result = Ctl(entry.arguments, entry.input);
        EXPECT_EQ(result.status, entry.status) << entry.arguments[0] << ": " << result.err;
        EXPECT_NE(result.err.find(entry.reason), std::string::npos) << result.err;
        // The error output must be exactly one line, its only newline at the end.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
    // Not one of the refusals, the wrong passwords included, lifted the protection.
    EXPECT_TRUE(CarriesImmutable(OnDriveC("kept.txt")));
}

TEST_F(OstrelctlTest, StatusCountsItemsAndPausedOnes)
{
    MakeOnDriveC("one.txt");
    MakeOnDriveC("two/");
    // One add with both --write and --full for two paths gives four items, one of each category
    // per path.
    ASSERT_EQ(Ctl({"add", "--write", "--full", OnDriveC("one.txt").string(), OnDriveC("two").string()}).status, 0);
    // --full picks the full-file item of that path, so one of the four is paused.
    ASSERT_EQ(Ctl({"pause", "--full", "C:\\one.txt"}).status, 0);

    const CtlResult result = Ctl({"status", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json status = json::parse(result.out);
    EXPECT_EQ(status["state"], "ready");
    EXPECT_EQ(status["items"], 4);
    EXPECT_EQ(status["paused"], 1);
    EXPECT_EQ(status["categories"]["full-file"]["paused"], 1);
    EXPECT_EQ(status["categories"]["write-folder"]["items"], 1);
    const CtlResult text = Ctl({"status"});
    EXPECT_NE(text.out.find("items: 4 (1 paused)"), std::string::npos) << text.out;
}

TEST_F(OstrelctlTest, PauseAllExitAndInitLiftAndRestoreEveryItem)
{
    MakeOnDriveC("f.txt");
    ASSERT_EQ(Ctl({"add", OnDriveC("f.txt").string()}).status, 0);
    struct Step {
        std::string command;
        bool immutable;
        std::uint32_t state;
    };
    // The steps run in order and each relies on the previous one: pause-all lifts the protection
    // and the state stays ready; exit lifts it and leaves the daemon needing a list; init brings
    // it back to ready with protection restored.
    const std::vector<Step> steps{
        {"pause-all", false, kStateReady}, {"resume-all", true, kStateReady},
        {"exit", false, kStateNeedsList},  {"init", true, kStateReady},
    };
    for (const Step& step : steps) {
        const CtlResult result = Ctl({step.command});
        ASSERT_EQ(result.status, 0) << step.command << ": " << result.err;
        EXPECT_EQ(CarriesImmutable(OnDriveC("f.txt")), step.immutable) << step.command;
        EXPECT_EQ(State(m_client), step.state) << step.command;
    }
}

TEST_F(OstrelctlTest, PasswdChangesThePasswordFromAFileOrStandardInput)
{
    const auto file = m_sandbox.Root() / "passwords";
    // The file holds the current password on its first line and the new one on its second, so
    // standard input is left empty.
    std::ofstream(file) << "secret\nnewer one\n";
    CtlResult result = Ctl({"passwd", "--password-file", file.string()}, "");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Ctl({"list"}, "secret\n").status, 1);
    EXPECT_EQ(Ctl({"list"}, "newer one\n").status, 0);
    // The same two-line form works on standard input; after the change the old password is
    // refused.
    result = Ctl({"passwd"}, "secret\nthird\n");
    EXPECT_EQ(result.status, 1) << "the old password no longer counts";
    // Restores the default password so that the final call with the default input succeeds.
    EXPECT_EQ(Ctl({"passwd"}, "newer one\nsecret\n").status, 0);
    EXPECT_EQ(Ctl({"status"}).status, 0);
}

TEST_F(OstrelctlTest, ApplyMakesTheItemsEqualToThePolicyOnce)
{
    MakeOnDriveC("www/index.html");
    MakeOnDriveC("keys.txt");
    MakeOnDriveC("old.txt");
    ASSERT_EQ(Ctl({"add", OnDriveC("old.txt").string()}).status, 0);
    ASSERT_EQ(Ctl({"add", "--full", OnDriveC("keys.txt").string()}).status, 0);
    ASSERT_EQ(Ctl({"pause", "C:\\keys.txt"}).status, 0);
    // The policy carries a comment line and a blank line; it adds a write folder, resumes the
    // paused full-file item and asks for old.txt as a paused write item.
    const auto policy = WritePolicy("# web server\nwrite " + OnDriveC("www/").string() +
                                    "\nfull C:\\keys.txt\n\nwrite paused " + OnDriveC("old.txt").string() + "\n");

    CtlResult result = Ctl({"apply", "--dry-run", policy.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("would add write-folder C:\\www\\"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("would resume full-file C:\\keys.txt"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("would pause write-file C:\\old.txt"), std::string::npos) << result.out;
    // The dry run prints what it would do, yet the list keeps its two items and www stays
    // unprotected.
    EXPECT_EQ(ListJson().size(), 2u) << "a dry run changes nothing";
    EXPECT_FALSE(CarriesImmutable(OnDriveC("www/index.html")));

    result = Ctl({"apply", policy.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // Three changes, one line each.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 3) << result.out;
    EXPECT_TRUE(CarriesImmutable(OnDriveC("www/index.html")));
    EXPECT_TRUE(CarriesImmutable(OnDriveC("keys.txt")));
    EXPECT_FALSE(CarriesImmutable(OnDriveC("old.txt")));

    // Applying the same policy again finds nothing to change.
    result = Ctl({"apply", policy.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "no changes\n");
}

TEST_F(OstrelctlTest, ApplyWithPruneRemovesExactlyWhatIsNotListed)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        MakeOnDriveC(name);
        ASSERT_EQ(Ctl({"add", OnDriveC(name).string()}).status, 0);
    }
    const auto policy = WritePolicy("write C:\\b.txt\n");
    CtlResult result = Ctl({"apply", policy.string()});
    // Items the policy does not name stay unless --prune is given.
    EXPECT_EQ(result.out, "no changes\n") << "without --prune nothing is removed";

    result = Ctl({"apply", "--prune", policy.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const json items = ListJson();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["path"], "C:\\b.txt");
    EXPECT_FALSE(CarriesImmutable(OnDriveC("a.txt")));
    EXPECT_TRUE(CarriesImmutable(OnDriveC("b.txt")));
    EXPECT_FALSE(CarriesImmutable(OnDriveC("c.txt")));
    EXPECT_EQ(Ctl({"apply", "--prune", policy.string()}).out, "no changes\n");
}

TEST_F(OstrelctlTest, APolicyNamingSomethingMissingChangesNothing)
{
    MakeOnDriveC("a.txt");
    ASSERT_EQ(Ctl({"add", OnDriveC("a.txt").string()}).status, 0);
    // The policy names a file that does not exist on drive C.
    const auto policy = WritePolicy("write C:\\gone.txt\n");
    const CtlResult result = Ctl({"apply", "--prune", policy.string()});
    // The failure reports the policy line, and no step runs, the pruning included.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("line 1"), std::string::npos) << result.err;
    EXPECT_EQ(ListJson().size(), 1u) << "nothing pruned";
}

// What package removal runs: the daemon stopped, everything it set comes
// off; the items stay and the next start protects them again.
TEST_F(OstrelctlTest, LiftAfterStopLeavesNothingProtectedAndKeepsTheItems)
{
    MakeOnDriveC("tree/inner.txt");
    MakeOnDriveC("one.txt");
    ASSERT_EQ(Ctl({"add", "--write", "--full", OnDriveC("tree").string(), OnDriveC("one.txt").string()}).status, 0);
    if (m_sandbox.DriveDIsMounted()) {
        ASSERT_EQ(Ctl({"add", "--write", "D"}).status, 0);
    }
    // Lifts protection through the daemon program itself, pointed at the sandbox's data folder.
    const std::vector<std::string> lift{OSTRELD_PATH, "lift", "--data", m_sandbox.DataFolder().string()};
    m_client.Close();

    // Expected to be refused while the daemon runs, leaving the protection in place.
    EXPECT_NE(RunInSysroot(m_sandbox.Sysroot(), lift, "").status, 0) << "refused while the daemon serves";
    EXPECT_TRUE(CarriesImmutable(OnDriveC("one.txt")));
    // The fixture's connection was closed before the daemon is stopped.
    ASSERT_EQ(m_sandbox.Stop(), 0);
    const CtlResult lifted = RunInSysroot(m_sandbox.Sysroot(), lift, "");
    ASSERT_EQ(lifted.status, 0) << lifted.err;
    // After the lift, nothing on drive C carries the attribute.
    EXPECT_TRUE(ImmutablePaths(m_sandbox.DriveC()).empty());
    if (m_sandbox.DriveDIsMounted()) {
        std::ofstream probe(m_sandbox.DriveD() / "probe.txt");
        EXPECT_TRUE(probe.good()) << "drive D: is writable again";
    }

    // A restart protects the kept items again: two for tree and two for one.txt, plus drive D when
    // mounted.
    ASSERT_NO_THROW(m_sandbox.Start());
    EXPECT_TRUE(CarriesImmutable(OnDriveC("tree/inner.txt")));
    EXPECT_EQ(ListJson().size(), m_sandbox.DriveDIsMounted() ? 5u : 4u);
}

} // namespace

namespace {

// Full protection of one file on drive C that every user may reach (so that
// only the protection, not the folder modes, denies another user's open).
class DenialLogTest : public OstrelctlTest {
protected:
    void SetUp() override
    {
        OstrelctlTest::SetUp();
        // Stops when the base setup skipped or failed, since the sandbox may then not be ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Opens the sandbox to every user, so only the protection can deny another user's open.
        m_sandbox.OpenToEveryUser();
        MakeOnDriveC("keys/secret.txt");
        m_file = OnDriveC("keys/secret.txt");
        ASSERT_EQ(Ctl({"add", "--full", m_file.string()}).status, 0);
    }

    // The log as ostrelctl prints it with --json, oldest first.
    json LogJson(const std::vector<std::string>& more = {})
    {
        std::vector<std::string> arguments{"log", "--json"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const CtlResult result = Ctl(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // A failed run gives an empty array, so callers that search it just find nothing.
        return result.status == 0 ? json::parse(result.out) : json::array();
    }

    // Waits until the log holds a record for the pid.
    json WaitForRecordOf(pid_t pid)
    {
        // Polls the log every 100 ms for up to 15 s, each poll a full program run; null on
        // timeout.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const json& record : LogJson()) {
                if (record["pid"] == pid)
                    return record;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }

    std::filesystem::path m_file;
};

TEST_F(DenialLogTest, AnotherUsersDeniedOpenIsRecordedWithItsPidUidAndPath)
{
    Signal opened;
    Signal mayExit;
    const pid_t child = ForkAsUser(kHostileUid, [&] {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        // errno is saved right after open, before any other call can change it.
        const int error = errno;
        opened.Raise();
        // Stays alive so the daemon can still read its uid and program.
        mayExit.WaitFor(std::chrono::seconds(30));
        // Exit 0 only when the open failed with EPERM.
        return fd < 0 && error == EPERM ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    ASSERT_TRUE(opened.WaitFor(std::chrono::seconds(10)));
    const json record = WaitForRecordOf(child);
    mayExit.Raise();
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the open was not denied with EPERM";

    ASSERT_FALSE(record.is_null()) << "no record of pid " << child;
    EXPECT_EQ(record["uid"], kHostileUid);
    EXPECT_EQ(record["path"], m_file.string());
    EXPECT_EQ(record["kind"], "open");
    char self[4096];
    // The forked child runs the same binary as the test without exec, so both share this
    // executable path; readlink adds no terminating NUL, hence the length.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self));
    ASSERT_GT(length, 0);
    EXPECT_EQ(record["executable"], std::string(self, static_cast<std::size_t>(length)));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // The record's time must lie within a minute of the current wall-clock time.
    EXPECT_LE(std::abs(record["time"].get<std::int64_t>() - now), 60);

    // The plain log names the same; --since leaves out what is older.
    const CtlResult plain = Ctl({"log"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The plain log puts two spaces between the pid and the uid.
    EXPECT_NE(plain.out.find("pid " + std::to_string(child) + "  uid " + std::to_string(kHostileUid)),
              std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find(m_file.string()), std::string::npos) << plain.out;
    EXPECT_FALSE(LogJson({"--since", "10m"}).empty());
    // A --since of @ followed by seconds an hour in the future leaves every record out.
    EXPECT_TRUE(LogJson({"--since", "@" + std::to_string(now + 3600)}).empty());

    // status counts it, for the item it lies in.
    const CtlResult statusResult = Ctl({"status", "--json"});
    ASSERT_EQ(statusResult.status, 0) << statusResult.err;
    const json denials = json::parse(statusResult.out)["denials"];
    EXPECT_GE(denials["since_start"].get<std::uint64_t>(), 1u);
    EXPECT_GE(denials["recorded"].get<std::uint64_t>(), 1u);
    // Denials are counted for the one protected item that holds the file.
    ASSERT_EQ(denials["items"].size(), 1u) << denials.dump();
    EXPECT_EQ(denials["items"][0]["host_path"], m_file.string());
    EXPECT_GE(denials["items"][0]["denials"].get<std::uint64_t>(), 1u);
}

TEST_F(DenialLogTest, TheRecordIsAnsweredOnlyToTheRightPassword)
{
    struct Case {
        std::string password;
        std::uint32_t result;
    };
    // The wrong password goes through ScramblePassword before it is sent; result 1 brings a
    // decodable answer, result 0 an empty output.
    for (const Case& entry : {Case{m_password, 1}, Case{ScramblePassword("wrong"), 0}}) {
        const auto answer = m_client.Call(IOCTL_GET_DENIALS, TextWithNul(entry.password), kMaxQueryAnswerOutput);
        ASSERT_TRUE(answer.delivered);
        EXPECT_EQ(answer.result, entry.result);
        if (entry.result == 0)
            EXPECT_TRUE(answer.output.empty());
        else
            EXPECT_TRUE(DecodeDenials(answer.output).has_value());
    }
}

// A denied open by another user, from a process that lives until the daemon
// had time to read its uid; returns its pid once it ended.
pid_t DenyOnceAsAnotherUser(const std::filesystem::path& file)
{
    const pid_t child = ForkAsUser(kHostileUid, [&] {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // Lives 300 ms after the open so the daemon can still read its uid, and exits 0 if the
        // open failed for any reason.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return fd < 0 ? 0 : 1;
    });
    int status = -1;
    // Waits for the child, so the pid returned belongs to a process that has already ended.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the open was not denied";
    return child;
}

TEST_F(DenialLogTest, FollowPrintsNewDenialsAsTheyComeAndEndsCleanlyOnInterrupt)
{
    const pid_t before = DenyOnceAsAnotherUser(m_file);
    // This denial is in the log before follow starts, so follow prints it first as an older
    // record.
    ASSERT_FALSE(WaitForRecordOf(before).is_null());
    const auto password = m_sandbox.Root() / "password";
    std::ofstream(password) << "secret\n";
    // The password comes from a file, so standard input stays empty.
    RunningCtl follow(m_sandbox.Sysroot(), {"log", "--follow", "--json", "--password-file", password.string()}, "");

    // What was recorded comes first, one object a line.
    const json recorded = json::parse(follow.ReadLine(std::chrono::seconds(10)));
    EXPECT_EQ(recorded["pid"], before);
    // Then each new denial, once, as it comes.
    for (int round = 0; round < 2; ++round) {
        const pid_t denied = DenyOnceAsAnotherUser(m_file);
        const std::string line = follow.ReadLine(std::chrono::seconds(15));
        ASSERT_FALSE(line.empty()) << "no line for the denial of round " << round;
        const json record = json::parse(line);
        EXPECT_EQ(record["pid"], denied);
        EXPECT_EQ(record["uid"], kHostileUid);
        EXPECT_EQ(record["path"], m_file.string());
    }
    // Two and a half seconds with no line shows that no denial was printed twice.
    EXPECT_TRUE(follow.ReadLine(std::chrono::milliseconds(2500)).empty()) << "a denial was printed twice";
    ::kill(follow.Pid(), SIGINT);
    // Interrupting follow must end it with status 0.
    EXPECT_EQ(follow.Wait(std::chrono::seconds(10)), 0);
}

TEST_F(DenialLogTest, FollowEndsCleanlyWhenItsReaderGoes)
{
    RunningCtl follow(m_sandbox.Sysroot(), {"log", "--follow"}, "secret\n");
    // The password was taken once: a reader that leaves ends it at the next
    // line written, with status 0 rather than a broken-pipe death.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    follow.CloseOutput();
    DenyOnceAsAnotherUser(m_file);
    EXPECT_EQ(follow.Wait(std::chrono::seconds(15)), 0);
}

TEST_F(DenialLogTest, AStormOfDeniedOpensIsRecordedAtABoundedRateWhileStatusAnswers)
{
    constexpr int kOpens = 100'000;
    Signal done;
    // The child opens the file 100,000 times, counts the failures, and exits 0 only if every one
    // was denied.
    const pid_t child = ForkAsUser(kHostileUid, [&] {
        int denied = 0;
        for (int i = 0; i < kOpens; ++i) {
            const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            else
                ++denied;
        }
        done.Raise();
        return denied == kOpens ? 0 : 1;
    });
    ASSERT_GT(child, 0);
    const auto start = std::chrono::steady_clock::now();
    // A status query runs at least every 200 ms while the storm lasts, and each must succeed;
    // WaitFor returns true once done is raised.
    do {
        const CtlResult result = Ctl({"status"});
        ASSERT_EQ(result.status, 0) << "status during the storm: " << result.err;
    } while (!done.WaitFor(std::chrono::milliseconds(200)));
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an open was let through";
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);

    // Let the reporting thread drain, then compare.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const CtlResult statusResult = Ctl({"status", "--json"});
    ASSERT_EQ(statusResult.status, 0) << statusResult.err;
    const json denials = json::parse(statusResult.out)["denials"];
    const auto recorded = denials["recorded"].get<std::uint64_t>();
    // since_start counts every denial while recorded counts only those kept, so the first must
    // exceed the second.
    EXPECT_GT(denials["since_start"].get<std::uint64_t>(), recorded);
    // At most the log's rate for each second the storm lasted (and the one
    // it ended in), far fewer than the opens.
    EXPECT_LE(recorded, static_cast<std::uint64_t>(20 * (seconds.count() + 3))) << seconds.count() << " s";
    EXPECT_GE(recorded, 1u);
    // The log holds exactly the records status counts.
    EXPECT_EQ(LogJson().size(), recorded);
}

} // namespace
