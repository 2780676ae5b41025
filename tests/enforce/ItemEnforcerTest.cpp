/*
 * Tests ItemEnforcer by applying each protection category to a scratch tree or to a loop-mounted
 * image. From child processes, each test checks which accesses fail and with which errno, then
 * lifts the item and checks that the same access succeeds. Each fixture builds the enforcer with
 * one guarded folder. Apply must refuse that folder, anything inside it, anything containing it,
 * paths given as links and paths of the wrong kind. Further tests cover nested items of different
 * strength and a folder above the item swapped for a link, after a pause or after a new enforcer
 * adopts the journal, plus how Resolve treats links.
 */
#include "EnforceTestSupport.h"
#include "support/RootSuite.h"

#include "daemon/enforce/ItemEnforcer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace {

namespace fs = std::filesystem;

// Two ids, so a test can hold overlapping protections on one tree and lift them one at a time.
constexpr std::int64_t kItem = 1;
constexpr std::int64_t kOtherItem = 2;

// item/{f1,sub/f2} in a folder that carries the immutable attribute, and a
// guarded folder beside it.
class ItemEnforcerTest : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        // When the base setup marks the test skipped, no files and no enforcer are made; TearDown
        // copes by checking m_enforcer before lifting.
        if (IsSkipped())
            return;
        WriteBytes(Path("item/f1"), "content");
        WriteBytes(Path("item/sub/f2"), "content");
        WriteBytes(Path("guarded/store"), "content");
        // Only "guarded" is passed as guarded, so every refusal test below turns on that one
        // folder and the scratch root that contains it.
        m_enforcer = std::make_unique<ItemEnforcer>(m_journal, std::vector<std::string>{Path("guarded").string()});
    }

    void TearDown() override
    {
        if (m_enforcer) {
            // Both ids are lifted whatever the test applied, so no flag set by a failed test
            // outlives it.
            m_enforcer->Lift(kItem);
            m_enforcer->Lift(kOtherItem);
        }
        m_enforcer.reset();
    }

    MemoryJournal m_journal;
    std::unique_ptr<ItemEnforcer> m_enforcer;
};

// One category: the item, an access from another process that it must
// stop (with the error expected), and an access it must leave alone.
struct CategoryCase {
    const char* name;
    ItemCategory category;
    // True for the drive categories, which need a mount of their own: their row runs on a loop
    // image with an empty item, so the item is the mount point itself.
    bool onImage;
    const char* item;
    // Run in a child process; the result is 0 on success or the errno met, as the comparisons with
    // error and 0 show.
    std::function<int(const fs::path& root)> stopped;
    // EROFS for WriteDrive, whose protection makes the drive refuse writes as a read-only mount;
    // EPERM for every other row.
    int error;
    std::function<int(const fs::path& root)> allowed;
};

// Each row pairs an access its category stops with a nearby one it allows, so a category that acts
// too broadly fails. For example, WriteFile stops an append but allows a read, and FullFolder
// stops listing item/sub but allows creating a file beside item. FullDrive's allowed access reads
// a file outside the image.
const std::vector<CategoryCase> kCategories = {
    {"WriteFile", WriteFile, false, "item/f1", [](const fs::path& r) { return ChildOp::Append(r / "item/f1"); }, EPERM,
     [](const fs::path& r) { return ChildOp::Read(r / "item/f1"); }},
    {"FullFile", FullFile, false, "item/f1", [](const fs::path& r) { return ChildOp::Read(r / "item/f1"); }, EPERM,
     [](const fs::path& r) { return ChildOp::Read(r / "item/sub/f2"); }},
    {"WriteFolder", WriteFolder, false, "item", [](const fs::path& r) { return ChildOp::Create(r / "item/sub/new"); },
     EPERM, [](const fs::path& r) { return ChildOp::List(r / "item/sub"); }},
    {"FullFolder", FullFolder, false, "item", [](const fs::path& r) { return ChildOp::List(r / "item/sub"); }, EPERM,
     [](const fs::path& r) { return ChildOp::Create(r / "beside"); }},
    {"WriteDrive", WriteDrive, true, "", [](const fs::path& r) { return ChildOp::Create(r / "new"); }, EROFS,
     [](const fs::path& r) { return ChildOp::Read(r / "file"); }},
    {"FullDrive", FullDrive, true, "", [](const fs::path& r) { return ChildOp::Read(r / "file"); }, EPERM,
     [](const fs::path&) { return ChildOp::Read("/etc/passwd"); }},
};

class ItemEnforcerCategories : public ItemEnforcerTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(ItemEnforcerCategories, EnforcesAndLiftsEachCategory)
{
    const CategoryCase& row = GetParam();
    std::unique_ptr<LoopImage> image;
    // The scratch root by default; drive rows move to the image's mount point and write "file"
    // there, which their accesses expect.
    fs::path root = m_scratch->Path();
    if (row.onImage) {
        std::string why;
        image = LoopImage::Make(why);
        if (!image)
            OSTREL_SKIP_WITHOUT(why);
        root = image->MountPoint();
        WriteBytes(root / "file", "content");
    }
    const EnforcementResult applied = m_enforcer->Apply(kItem, row.category, (root / row.item).string());
    ASSERT_TRUE(applied.ok) << applied.reason;
    // Accesses run in another process, since the item must stop other processes, not the test's
    // own.
    EXPECT_EQ(InChild([&] { return row.stopped(root); }), row.error);
    EXPECT_EQ(InChild([&] { return row.allowed(root); }), 0);

    const EnforcementResult lifted = m_enforcer->Lift(kItem);
    EXPECT_TRUE(lifted.ok) << lifted.reason;
    // After Lift the access that was stopped must succeed, so Lift must undo the protection on
    // disk, not only drop its record.
    EXPECT_EQ(InChild([&] { return row.stopped(root); }), 0);
    // Every flag Apply journaled must have been removed from the journal by Lift.
    EXPECT_TRUE(m_journal.Entries().empty());
}

// Each instance is named after its row, such as .../EnforcesAndLiftsEachCategory/WriteFile.
INSTANTIATE_TEST_SUITE_P(Items, ItemEnforcerCategories, ::testing::ValuesIn(kCategories),
                         [](const ::testing::TestParamInfo<CategoryCase>& row) { return std::string(row.param.name); });

TEST_F(ItemEnforcerTest, RefusesGuardedPathsAndWhatContainsThem)
{
    // The scratch root contains "guarded", so protecting it as a folder would also cover the
    // guarded folder.
    EXPECT_FALSE(m_enforcer->Apply(kItem, WriteFolder, m_scratch->Path().string()).ok);
    EXPECT_FALSE(m_enforcer->Apply(kItem, WriteFile, Path("guarded/store").string()).ok);
    EXPECT_FALSE(m_enforcer->Apply(kItem, FullFolder, Path("guarded").string()).ok);
    // Refusal comes before any flag is set: neither the guarded file nor item carries the
    // attribute, and nothing is journaled.
    EXPECT_FALSE(IsImmutable(Path("guarded/store")));
    EXPECT_FALSE(IsImmutable(Path("item")));
    EXPECT_TRUE(m_journal.Entries().empty());
}

TEST_F(ItemEnforcerTest, GuardedPathReachedThroughALinkIsRefused)
{
    fs::create_directory_symlink(Path("guarded"), Path("alias"));
    // alias/store reaches guarded/store through a link in a parent folder, so the guarded check
    // must judge the resolved path, not the spelling.
    EXPECT_FALSE(m_enforcer->Apply(kItem, WriteFile, Path("alias/store").string()).ok);
    EXPECT_FALSE(IsImmutable(Path("guarded/store")));
}

TEST_F(ItemEnforcerTest, RefusesAPathOfTheWrongKind)
{
    // Each category demands one kind: folder categories refuse a file, file categories a folder, a
    // drive category a folder with no mount of its own, and NoCategory refuses everything.
    EXPECT_FALSE(m_enforcer->Apply(kItem, WriteFolder, Path("item/f1").string()).ok);
    EXPECT_FALSE(m_enforcer->Apply(kItem, FullFile, Path("item").string()).ok);
    EXPECT_FALSE(m_enforcer->Apply(kItem, WriteDrive, Path("item").string()).ok);
    EXPECT_FALSE(m_enforcer->Apply(kItem, NoCategory, Path("item").string()).ok);
    EXPECT_FALSE(IsImmutable(Path("item")));
}

TEST_F(ItemEnforcerTest, NeverFollowsALinkGivenAsTheItem)
{
    fs::create_directory_symlink(Path("item"), Path("link-to-item"));
    // The link itself is the item (Resolve keeps the last component unresolved), so Apply must
    // refuse it and leave the folder it points to alone.
    EXPECT_FALSE(m_enforcer->Apply(kItem, WriteFolder, Path("link-to-item").string()).ok);
    EXPECT_FALSE(IsImmutable(Path("item")));
}

TEST_F(ItemEnforcerTest, StrongerItemInsideAWeakerOneKeepsItsProtection)
{
    // The folder item covers item/sub/f2 too. Lifting it must not clear f2 while the FullFile item
    // still holds it, yet item itself must become writable again.
    ASSERT_TRUE(m_enforcer->Apply(kItem, WriteFolder, Path("item").string()).ok);
    ASSERT_TRUE(m_enforcer->Apply(kOtherItem, FullFile, Path("item/sub/f2").string()).ok);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/sub/f2")); }), EPERM);

    m_enforcer->Lift(kItem);
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/sub/f2")); }), EPERM);
    EXPECT_TRUE(IsImmutable(Path("item/sub/f2")));
    EXPECT_EQ(InChild([&] { return ChildOp::Create(Path("item/new")); }), 0);

    m_enforcer->Lift(kOtherItem);
    // Only when the last item holding f2 is lifted does its flag go.
    EXPECT_EQ(InChild([&] { return ChildOp::Read(Path("item/sub/f2")); }), 0);
    EXPECT_FALSE(IsImmutable(Path("item/sub/f2")));
}

// A user who owns a folder above an item moves it away and puts a link to
// another tree in its place: protecting the item again, after a pause or in
// a new run, lands on the object recorded for it wherever it is now, never
// on the tree the path leads to; lifting finds it there too.
struct SwapCase {
    const char* name;
    bool restart;  // a new run takes over the journal, instead of a pause
};

class ItemEnforcerSymlinkSwap : public ItemEnforcerTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(ItemEnforcerSymlinkSwap, ProtectsTheRecordedObjectNeverTheNewTarget)
{
    WriteBytes(Path("owned/item/f"), "mine");
    WriteBytes(Path("victim/item/secret"), "not the user's");
    const std::string itemPath = Path("owned/item").string();
    // Apply records the object behind owned/item. In the pause case it is lifted at once; in the
    // restart case it stays protected for the new enforcer to adopt.
    ASSERT_TRUE(m_enforcer->Apply(kItem, WriteFolder, itemPath).ok);
    if (!GetParam().restart)
        m_enforcer->Lift(kItem);
    // Renaming a folder above the item and putting a link at its old name makes itemPath lead into
    // victim.
    fs::rename(Path("owned"), Path("moved"));
    fs::create_directory_symlink(Path("victim"), Path("owned"));
    if (GetParam().restart) {
        // A fresh enforcer over the same journal takes over its entries and roots, as a new run
        // would.
        m_enforcer = std::make_unique<ItemEnforcer>(m_journal, std::vector<std::string>{Path("guarded").string()});
        m_enforcer->Adopt(m_journal.Entries(), {}, m_journal.Roots());
    }

    // Applying by the same path must land on moved/item, the recorded object, and leave victim
    // untouched.
    const EnforcementResult result = m_enforcer->Apply(kItem, WriteFolder, itemPath);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_FALSE(IsImmutable(Path("victim/item")));
    EXPECT_FALSE(IsImmutable(Path("victim/item/secret")));
    EXPECT_TRUE(IsImmutable(Path("moved/item")));
    EXPECT_TRUE(IsImmutable(Path("moved/item/f")));
    // The result carries a note whose reason says the path no longer leads to the recorded object.
    const bool noted = std::any_of(result.notes.begin(), result.notes.end(), [](const WalkSkip& note) {
        return note.reason.find("no longer leads") != std::string::npos;
    });
    EXPECT_TRUE(noted) << "the move is reported";

    // Lift must also find the object at moved/item, not follow the path.
    EXPECT_TRUE(m_enforcer->Lift(kItem).ok);
    EXPECT_FALSE(IsImmutable(Path("moved/item")));
    EXPECT_FALSE(IsImmutable(Path("moved/item/f")));
}

INSTANTIATE_TEST_SUITE_P(Swaps, ItemEnforcerSymlinkSwap,
                         ::testing::Values(SwapCase{"AfterAPause", false}, SwapCase{"AfterARestart", true}),
                         [](const auto& swap) { return std::string(swap.param.name); });

TEST(ItemEnforcerResolve, ResolvesTheFoldersAboveButNotTheItem)
{
    TempFolder folder;
    fs::create_directory(folder / "real");
    fs::create_directory_symlink(folder / "real", folder / "alias");
    const std::string real = fs::canonical(folder / "real").string();
    // Links in the folders above are resolved: alias/file becomes the canonical path of real plus
    // "/file".
    EXPECT_EQ(ItemEnforcer::Resolve((folder / "alias/file").string()), real + "/file");
    // The last component is kept as spelled, so alias stays alias and only its parent is made
    // canonical.
    EXPECT_EQ(ItemEnforcer::Resolve((folder / "alias").string()), fs::canonical(folder.Path()).string() + "/alias");
    // Repeated slashes collapse: "//" resolves to "/".
    EXPECT_EQ(ItemEnforcer::Resolve("//"), "/");
}

} // namespace
