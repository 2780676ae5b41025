// The item registry's logic without root: every change of an item's
// protection reaches the enforcement layer in order, and a refused
// enforcement leaves the item, the store and the list files as they were.
#include "RegistryFixture.h"

#include "protocol/ControlCodes.h"

#include <functional>

namespace {

using Calls = std::vector<std::string>;

class ItemRegistryTest : public RegistryFixture {};

TEST_F(ItemRegistryTest, StartLiftsWhatTheLastRunLeftThenAppliesEveryProtectedItem)
{
    m_database.InsertItem(1, WriteFolder, "C:\\A\\", Protected);
    m_database.InsertItem(2, FullFile, "C:\\B.TXT", Paused);
    m_database.InsertItem(3, WriteDrive, "E", Protected);
    // The journal names item 2 (paused now), item 3 (still protected) and
    // item 7 (gone).
    m_enforcement.m_recorded = {2, 3, 7};
    EXPECT_EQ(m_registry.State(), kStateStarting);

    m_registry.Start();

    EXPECT_EQ(m_enforcement.TakeCalls(),
              (Calls{"adopt", "lift 2", "lift 7", "apply 1 1 " + OnC("A/"), "apply 3 6 " + DriveE()}));
    EXPECT_EQ(m_registry.State(), kStateReady);
    EXPECT_EQ(Listed(WriteFolder), (std::vector<std::string>{"C:\\A\\"}));
    EXPECT_EQ(Listed(FullFile), (std::vector<std::string>{"C:\\B.TXT"}));
    EXPECT_EQ(Listed(WriteDrive), (std::vector<std::string>{"E"}));
}

TEST_F(ItemRegistryTest, ChangesReachTheEnforcerInOrder)
{
    m_registry.Start();
    m_enforcement.TakeCalls();
    const std::string folder = OnC("Data/");
    const std::string drive = DriveE();
    struct Step {
        const char* what;
        std::function<bool(ItemRegistry&)> change;
        Calls calls;
        std::uint32_t state;
    };
    const Step steps[] = {
        {"add a folder", [](ItemRegistry& r) { return r.Add(WriteFolder, "C:\\Data\\").ok; },
         {"apply 1 1 " + folder}, kStateReady},
        {"add a drive", [](ItemRegistry& r) { return r.Add(FullDrive, "E").ok; }, {"apply 2 5 " + drive}, kStateReady},
        {"pause the folder, named in another case",
         [](ItemRegistry& r) { return r.SetState(WriteFolder, "c:\\DATA\\", Paused).ok; }, {"lift 1"}, kStateReady},
        {"resume all: only the paused folder changes",
         [](ItemRegistry& r) { return r.SetAllStates(Protected).ok; }, {"apply 1 1 " + folder}, kStateReady},
        {"exit lifts every item in list order", [](ItemRegistry& r) { return r.LiftAll().ok; },
         {"lift 1", "lift 2"}, kStateNeedsList},
        {"a second exit changes nothing", [](ItemRegistry& r) { return r.LiftAll().ok; }, {}, kStateNeedsList},
        {"init list applies them again", [](ItemRegistry& r) { return r.BuildList().ok; },
         {"apply 1 1 " + folder, "apply 2 5 " + drive}, kStateReady},
        {"init list when ready changes nothing", [](ItemRegistry& r) { return r.BuildList().ok; }, {}, kStateReady},
        {"remove the drive", [](ItemRegistry& r) { return r.Remove(FullDrive, "e").ok; }, {"lift 2"}, kStateReady},
        {"pause all", [](ItemRegistry& r) { return r.SetAllStates(Paused).ok; }, {"lift 1"}, kStateReady},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(step.change(m_registry)) << step.what;
        EXPECT_EQ(m_enforcement.TakeCalls(), step.calls) << step.what;
        EXPECT_EQ(m_registry.State(), step.state) << step.what;
    }
    EXPECT_TRUE(m_enforcement.InForce().empty());
    EXPECT_EQ(Listed(WriteFolder), (std::vector<std::string>{"C:\\Data\\"}));
    EXPECT_TRUE(Listed(FullDrive).empty());
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Paused}));
}

TEST_F(ItemRegistryTest, RefusedAddStoresAndListsNothing)
{
    m_registry.Start();
    m_enforcement.m_failing = {OnC("LOCKED.TXT")};
    const RegistryOutcome outcome = m_registry.Add(WriteFile, "C:\\LOCKED.TXT");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.reason.find("cannot be made immutable"), std::string::npos) << outcome.reason;
    EXPECT_FALSE(m_registry.Contains(WriteFile, "C:\\LOCKED.TXT"));
    EXPECT_TRUE(m_database.LoadItems().empty());
    EXPECT_TRUE(Listed(WriteFile).empty());
    EXPECT_TRUE(m_enforcement.InForce().empty());

    // A drive that is not in the map never reaches the enforcer.
    m_enforcement.TakeCalls();
    EXPECT_FALSE(m_registry.Add(WriteDrive, "Q").ok);
    EXPECT_TRUE(m_enforcement.TakeCalls().empty());
    EXPECT_FALSE(m_registry.Contains(WriteDrive, "Q"));
}

TEST_F(ItemRegistryTest, GuardedPathIsRefusedEvenWhileNothingIsEnforced)
{
    m_registry.Start();
    m_registry.LiftAll();
    m_enforcement.TakeCalls();
    m_enforcement.m_refused = {OnC("GUARDED/")};
    // Before the list is built nothing is applied, yet the refusal holds.
    EXPECT_FALSE(m_registry.Add(FullFolder, "C:\\GUARDED\\").ok);
    EXPECT_TRUE(m_registry.Add(FullFolder, "C:\\FREE\\").ok);
    // The item that is not in force is lifted once, as every drop to none is.
    EXPECT_EQ(m_enforcement.TakeCalls(), Calls{"lift 2"});
    EXPECT_EQ(Listed(FullFolder), (std::vector<std::string>{"C:\\FREE\\"}));
}

TEST_F(ItemRegistryTest, ProtectionThatFailsAgainLeavesTheItemPaused)
{
    m_registry.Start();
    ASSERT_TRUE(m_registry.Add(WriteFile, "C:\\A.TXT").ok);
    ASSERT_TRUE(m_registry.Add(WriteFile, "C:\\B.TXT").ok);
    m_registry.SetAllStates(Paused);
    m_enforcement.m_failing = {OnC("B.TXT")};
    m_enforcement.TakeCalls();

    EXPECT_FALSE(m_registry.SetState(WriteFile, "C:\\B.TXT", Protected).ok);
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Paused, Paused}));

    // Resuming all protects what it can and is refused; the failing item
    // stays paused, in the store as in the registry.
    EXPECT_FALSE(m_registry.SetAllStates(Protected).ok);
    EXPECT_EQ(m_enforcement.InForce(), (std::set<std::int64_t>{1}));
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Protected, Paused}));
    m_enforcement.m_failing.clear();
    m_enforcement.TakeCalls();
    EXPECT_TRUE(m_registry.SetAllStates(Protected).ok);
    EXPECT_EQ(m_enforcement.TakeCalls(), Calls{"apply 2 3 " + OnC("B.TXT")});
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Protected, Protected}));
}

// Pausing all lifts what it can; an item whose lift fails is protected
// again and keeps its state, and the journal's retry is the next lift.
TEST_F(ItemRegistryTest, PauseAllKeepsAnItemWhoseLiftFails)
{
    m_registry.Start();
    ASSERT_TRUE(m_registry.Add(WriteFile, "C:\\A.TXT").ok);
    ASSERT_TRUE(m_registry.Add(WriteFile, "C:\\B.TXT").ok);
    m_enforcement.m_liftFailing = {2};
    m_enforcement.TakeCalls();

    EXPECT_FALSE(m_registry.SetAllStates(Paused).ok);
    EXPECT_EQ(m_enforcement.TakeCalls(), (Calls{"lift 1", "lift 2", "apply 2 3 " + OnC("B.TXT")}));
    EXPECT_EQ(m_enforcement.InForce(), (std::set<std::int64_t>{2}));
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Paused, Protected}));

    m_enforcement.m_liftFailing.clear();
    EXPECT_TRUE(m_registry.SetAllStates(Paused).ok);
    EXPECT_EQ(m_enforcement.TakeCalls(), (Calls{"lift 1", "lift 2"}));
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Paused, Paused}));
}

// Building the list is refused while an item that should be in force is
// not; the next build tries it again.
TEST_F(ItemRegistryTest, BuildListIsRefusedWhileAnItemStaysUnenforced)
{
    m_registry.Start();
    ASSERT_TRUE(m_registry.Add(WriteFile, "C:\\A.TXT").ok);
    ASSERT_TRUE(m_registry.LiftAll().ok);
    m_enforcement.m_failing = {OnC("A.TXT")};
    EXPECT_FALSE(m_registry.BuildList().ok);
    EXPECT_TRUE(m_enforcement.InForce().empty());
    EXPECT_EQ(StoredStates(), (std::vector<ItemState>{Protected}));
    m_enforcement.m_failing.clear();
    EXPECT_TRUE(m_registry.BuildList().ok);
    EXPECT_EQ(m_enforcement.InForce(), (std::set<std::int64_t>{1}));
}

// What the enforcer keeps of an item (the object it was made for) outlives a
// pause and goes with the item: on remove, or at start for an item gone.
TEST_F(ItemRegistryTest, TheRecordedObjectIsForgottenOnlyWhenTheItemIsGone)
{
    m_database.InsertItem(1, WriteFile, "C:\\KEPT.TXT", Paused);
    m_enforcement.m_recorded = {1, 7};
    m_registry.Start();
    EXPECT_EQ(m_enforcement.m_forgotten, (std::set<std::int64_t>{7}));

    ASSERT_TRUE(m_registry.Add(WriteFile, "C:\\A.TXT").ok);
    ASSERT_TRUE(m_registry.SetState(WriteFile, "C:\\A.TXT", Paused).ok);
    EXPECT_FALSE(m_enforcement.m_forgotten.contains(2));
    ASSERT_TRUE(m_registry.Remove(WriteFile, "C:\\A.TXT").ok);
    EXPECT_TRUE(m_enforcement.m_forgotten.contains(2));
}

} // namespace
