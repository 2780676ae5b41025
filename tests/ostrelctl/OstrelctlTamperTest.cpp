// ostrelctl against the real ostreld: a tampering with a write-protected
// folder (flag cleared, then a file renamed by another process) shows in
// `log` beside the denials and is counted by `status`.
#include "CtlProcess.h"
#include "EnforcedDaemonFixture.h"
#include "HeldChild.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

class OstrelctlTamperTest : public EnforcedDaemonTest {
protected:
    // Each command goes to the daemon that serves this fixture's sysroot, and RunCtl gets
    // "secret\n" as its input text.
    CtlResult Ctl(const std::vector<std::string>& arguments)
    {
        return RunCtl(m_sandbox.Sysroot(), arguments, "secret\n");
    }

    // If `log --json` fails, a non-fatal failure is recorded and an empty array is returned
    // instead of parsing the error output, so the polling loop below just tries again.
    json LogJson()
    {
        const CtlResult result = Ctl({"log", "--json"});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.status == 0 ? json::parse(result.out) : json::array();
    }
};

TEST_F(OstrelctlTamperTest, ARenameInAProtectedFolderShowsInTheLogAndTheStatus)
{
    MakeOnDriveC("books/one.txt");
    MakeOnDriveC("secret.txt");
    const auto folder = OnDriveC("books");
    ASSERT_EQ(Ctl({"add", "--write", folder.string()}).status, 0);
    ASSERT_EQ(Ctl({"add", "--full", OnDriveC("secret.txt").string()}).status, 0);
    // A read of the fully protected file in a child process is refused with EPERM, which leaves
    // one "open" denial in the log that the check further down expects.
    ASSERT_EQ(InChild([&] { return ChildOp::Read(OnDriveC("secret.txt")); }), EPERM);  // one denial
    // Clearing the immutable flag on both the folder and the file lets the rename go through, so
    // it reaches the daemon as a tampering rather than a denial.
    ASSERT_EQ(SetImmutable(folder, false), 0);
    ASSERT_EQ(SetImmutable(folder / "one.txt", false), 0);
    // The rename runs in its own process, and its pid is the only key used to find its log record.
    const HeldChild renamer([&] { return ChildOp::Rename(folder / "one.txt", folder / "two.txt"); });
    ASSERT_EQ(renamer.Result(), 0);

    json record;
    // The record can show up only after the rename returns, so the log is polled every 100 ms for
    // up to 15 s, keeping the last entry whose pid matches.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (record.is_null() && std::chrono::steady_clock::now() < deadline) {
        for (const json& entry : LogJson())
            if (entry["pid"] == renamer.Pid())
                record = entry;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(record.is_null()) << "no record of pid " << renamer.Pid();
    EXPECT_EQ(record["kind"], "rename");
    EXPECT_EQ(record["path"], (folder / "one.txt").string());
    EXPECT_EQ(record["tamper"]["target"], (folder / "two.txt").string());
    EXPECT_EQ(record["tamper"]["outcome"], "restored");
    // After outcome "restored", the flag is back on the folder and is now on the file under its
    // new name.
    EXPECT_TRUE(CarriesImmutable(folder));
    EXPECT_TRUE(CarriesImmutable(folder / "two.txt"));
    const json log = LogJson();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const json& entry) { return entry["kind"] == "open"; }))
        << "the denial is listed beside it";

    const CtlResult plain = Ctl({"log"});
    // In the plain log, the kind and the pid are separated by two spaces, and the old and new
    // paths are joined by " -> ".
    EXPECT_NE(plain.out.find("rename  pid " + std::to_string(renamer.Pid())), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find((folder / "one.txt").string() + " -> " + (folder / "two.txt").string()),
              std::string::npos) << plain.out;

    const CtlResult status = Ctl({"status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    const json tampering = json::parse(status.out)["tampering"];
    // The denial is not counted as tampering: the rename is the single entry, both since ostreld
    // started and in the record.
    EXPECT_EQ(tampering["since_start"], 1);
    EXPECT_EQ(tampering["recorded"], 1);
    ASSERT_EQ(tampering["items"].size(), 1u) << tampering.dump();
    EXPECT_EQ(tampering["items"][0]["tamperings"], 1);
    EXPECT_NE(Ctl({"status"}).out.find("tampering: 1 since ostreld started, 1 recorded"), std::string::npos);
}

} // namespace
