/*
 * Tests the policy text and how it becomes changes. ParsePolicy reads lines of the form
 * "write|full [paused|protected] path" and keeps each entry's line number. PlanPolicy compares
 * those entries with an ItemTable of listed items, using a DriveMap to resolve drive letters. It
 * yields ordered Remove/Add/Resume changes, or errors that cite the line. JsonString is checked
 * for its escaping and its handling of UTF-8.
 */
#include "ItemTable.h"
#include "Policy.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(PolicyParse, ReadsProtectionStateAndPathToTheEndOfTheLine)
{
    const ParsedPolicy policy = ParsePolicy("# comment\n\nwrite /srv/my data/\r\n"
                                            "full paused C:\\A,B\\x.doc\n  full   protected D  \n");
    ASSERT_TRUE(policy.error.empty()) << policy.error;
    ASSERT_EQ(policy.entries.size(), 3u);
    // Fields are: line number, whether the entry is "full", its state, and its path.
    const std::vector<std::tuple<int, bool, ItemState, std::string>> expected{
        {3, false, Protected, "/srv/my data/"},
        {4, true, Paused, "C:\\A,B\\x.doc"},
        {5, true, Protected, "D"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [line, full, state, path] = expected[i];
        EXPECT_EQ(policy.entries[i].line, line);
        EXPECT_EQ(policy.entries[i].full, full);
        EXPECT_EQ(policy.entries[i].state, state);
        EXPECT_EQ(policy.entries[i].path, path);
    }
}

TEST(PolicyParse, NamesTheFirstWrongLine)
{
    // One bad line leaves no entries at all, even when earlier lines parsed. In "full paused" the
    // state word is not taken as a path.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"write /a\nread /b\n", "line 2: starts with \"read\""},
        {"write\n", "line 1: names no path"},
        {"full paused\n", "line 1: names no path"},
    };
    for (const auto& [text, error] : cases) {
        const ParsedPolicy policy = ParsePolicy(text);
        EXPECT_TRUE(policy.entries.empty());
        EXPECT_NE(policy.error.find(error), std::string::npos) << policy.error;
    }
}

// Drive C: is a temporary folder holding a file and a folder.
class PolicyPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder and the file let the planner tell a folder item from a file item by what is
        // on the drive.
        std::filesystem::create_directories(m_root / "www");
        std::ofstream(m_root / "key.txt") << "k";
    }

    PolicyPlan Plan(const std::string& text, std::vector<ItemStateEntry> items, bool prune)
    {
        const ParsedPolicy policy = ParsePolicy(text);
        EXPECT_TRUE(policy.error.empty()) << policy.error;
        return PlanPolicy(policy.entries, ItemTable(std::move(items)), m_drives, prune);
    }

    TempFolder m_root;
    DriveMap m_drives{{{'C', m_root.Path()}}};
};

TEST_F(PolicyPlanTest, ChangesOnlyWhatDiffers)
{
    // The host path of www and "C:\www\" name the same folder, and only one Add comes out, as a
    // WriteFolder with a trailing backslash. c:\KEY.TXT matches the listed paused C:\key.txt
    // regardless of case and gets Resume. With prune on, the unlisted C:\old.txt is removed.
    // Changes are compared by index, so their order counts.
    const std::string policy = "write " + (m_root / "www").string() + "\nfull c:\\KEY.TXT\nwrite paused C:\\www\\\n";
    const std::vector<ItemStateEntry> listed{
        {FullFile, Paused, "C:\\key.txt"},
        {WriteFile, Protected, "C:\\old.txt"},
    };
    const PolicyPlan plan = Plan(policy, listed, true);
    ASSERT_TRUE(plan.errors.empty());
    const std::vector<std::tuple<PolicyAction, ItemCategory, std::string>> expected{
        {PolicyAction::Remove, WriteFile, "C:\\old.txt"},
        {PolicyAction::Add, WriteFolder, "C:\\www\\"},
        {PolicyAction::Resume, FullFile, "C:\\key.txt"},
    };
    ASSERT_EQ(plan.changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.changes[i].action, std::get<0>(expected[i])) << i;
        EXPECT_EQ(plan.changes[i].category, std::get<1>(expected[i])) << i;
        EXPECT_EQ(plan.changes[i].path, std::get<2>(expected[i])) << i;
    }
}

TEST_F(PolicyPlanTest, AnEqualListNeedsNoChangeAndAMissingPathIsAnError)
{
    EXPECT_TRUE(Plan("full paused C:\\key.txt\n", {{FullFile, Paused, "C:\\KEY.TXT"}}, true).changes.empty());
    const PolicyPlan missing = Plan("write C:\\nothing.txt\n", {}, false);
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_NE(missing.errors[0].find("line 1"), std::string::npos);
}

TEST(JsonString, EscapesQuotesControlsAndInvalidBytes)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"C:\\a\"b", "\"C:\\\\a\\\"b\""},
        {"tab\there", "\"tab\\u0009here\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"bad\xFFx", "\"bad\xEF\xBF\xBDx\""},
        {"cut\xC3", "\"cut\xEF\xBF\xBD\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(JsonString(text), json) << text;
}

} // namespace
