/*
 * Drives the temporary release of a protected file: for the selected row, the worker lifts each
 * protection covering the file by sending state records, opens the file, sleeps 10000 ms, then
 * sends records putting the protection back and reports any it cannot. Test doubles log every
 * outside effect in one Timeline: RecordingDaemon takes or refuses chosen records a set number of
 * times, and RecordingSleeper runs a hook in the middle of the sleep. The daemon and the sleeper
 * log when the list lock is held while they run, and the password getter logs when it is read
 * without the lock, so misuse of the lock shows up as an extra entry.
 */
#include "protocol/ControlCodes.h"
#include "store/ReleaseWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Items = std::vector<std::pair<ItemCategory, std::string>>;
using Log = std::vector<std::string>;

// The sample folder and file most cases release.
const std::string kTarget = "E:\\DATA\\X.DOC";

// Whether another thread holds the mutex: asked from a thread of its own, since
// trying a mutex that the calling thread holds is undefined.
bool LockedElsewhere(std::mutex& mutex)
{
    // The helper thread is never the caller, so a lock held by the calling thread also gives true;
    // the password getter relies on this to see that its caller holds the lock.
    return std::async(std::launch::async, [&mutex] {
               if (!mutex.try_lock())
                   return true;
               mutex.unlock();
               return false;
           })
        .get();
}

// One ordered record of everything the release does outside itself: records
// sent, files opened, sleeps and failure reports. Safe to fill from any thread.
class Timeline {
public:
    // Entries come from the worker thread and the test thread, so every access takes m_mutex.
    void Add(std::string entry)
    {
        std::scoped_lock lock(m_mutex);
        m_entries.push_back(std::move(entry));
    }
    // Returns a copy taken under the lock, so the caller compares a snapshot.
    Log Entries() const
    {
        std::scoped_lock lock(m_mutex);
        return m_entries;
    }
    void Clear()
    {
        std::scoped_lock lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    Log m_entries;
};

// A daemon that takes every record except the ones it was told to refuse,
// each refusal once. The item-list lock must be free whenever it is called.
class RecordingDaemon {
public:
    RecordingDaemon(Timeline& log, std::mutex& listsMutex) : m_log(log), m_listsMutex(listsMutex) {}

    // Each listing adds one refusal, so naming a record twice refuses its first two sends and
    // takes the third.
    void Refuse(const std::vector<std::string>& records)
    {
        for (const std::string& record : records)
            ++m_refusals[record];
    }

    bool Send(std::uint32_t code, std::string_view text)
    {
        // Checked first, so a send made while the lists are locked is logged just ahead of its
        // record.
        if (LockedElsewhere(m_listsMutex))
            m_log.Add("item lists locked while sending");
        const std::string record(text);
        // State records show as "send <record>"; any other code is logged with its number, so a
        // wrong code shows up in the comparison.
        m_log.Add(code == IOCTL_SET_ITEM_STATE ? "send " + record
                                               : "send code " + std::to_string(code) + " " + record);
        std::scoped_lock lock(m_mutex);
        auto refusal = m_refusals.find(record);
        if (refusal == m_refusals.end() || refusal->second == 0)
            return true;
        --refusal->second;
        return false;
    }

private:
    Timeline& m_log;
    std::mutex& m_listsMutex;
    std::mutex m_mutex;
    std::map<std::string, int> m_refusals;
};

// A sleeper that notes the sleep and runs what the test wants done meanwhile.
class RecordingSleeper final : public Sleeper {
public:
    explicit RecordingSleeper(std::function<void(unsigned)> onSleep) : m_onSleep(std::move(onSleep)) {}
    void SleepMs(unsigned milliseconds) override { m_onSleep(milliseconds); }

private:
    std::function<void(unsigned)> m_onSleep;
};

// The main window as the release sees it: lists, password, lock, selected row.
class ReleaseTest : public ::testing::Test {
protected:
    // Appends in the given order, which is the order the release walks each list.
    void AddItems(const Items& items)
    {
        for (const auto& [category, path] : items)
            m_lists[category].Append(ProtectedItem(path));
    }

    void AddPartExample()
    {
        AddItems({{FullDrive, "E"}, {FullFolder, "E:\\DATA\\"}, {FullFolder, "E:\\OTHER\\"}, {FullFile, kTarget}});
    }

    ItemListsSource Source()
    {
        // The password getter expects its caller to hold the list lock and logs any read made
        // without it.
        return {m_listsMutex, m_lists, [this] {
                    if (!LockedElsewhere(m_listsMutex))
                        m_log.Add("password read without the lock");
                    return std::string_view(m_scrambled);
                }};
    }

    SendRecord Sender()
    {
        return [this](std::uint32_t code, std::string_view text) { return m_daemon.Send(code, text); };
    }

    ReleaseHost Host()
    {
        // Fields are the sender, the selected-row getter, the open callback and the
        // restore-failure callback; one test replaces only send.
        return {Sender(), [this] { return m_row; }, [this](const std::string& path) { m_log.Add("open " + path); },
                [this](const std::string& path) { m_log.Add("restore failed " + path); }};
    }

    // The log is checked right after Run returns, so Run completes the whole release, sleep
    // included, before returning.
    void RunWorker() { ReleaseWorker(Host(), Source(), m_life, m_sleeper).Run(); }

    Log Released() const
    {
        // A successful lift of the example: drive, folder, then file, each record ending in 1,
        // then one open and one 10000 ms sleep.
        return {"send E,pw,51", "send E:\\DATA\\,pw,21", "send E:\\DATA\\X.DOC,pw,41", "open E:\\DATA\\X.DOC",
                "sleep 10000"};
    }

    std::mutex m_listsMutex;
    ItemLists m_lists;
    std::string m_scrambled = "pw";
    Timeline m_log;
    RecordingDaemon m_daemon{m_log, m_listsMutex};
    std::optional<SelectedRow> m_row = SelectedRow{kTarget, "Protected"};
    std::shared_ptr<WindowLife> m_life = std::make_shared<WindowLife>();
    // Runs inside the sleep, letting a test change the window between the release and the restore.
    std::function<void()> m_whileAsleep;
    RecordingSleeper m_sleeper{[this](unsigned milliseconds) {
        // The sleep must be taken with the list lock free; holding it is logged.
        if (LockedElsewhere(m_listsMutex))
            m_log.Add("item lists locked while sleeping");
        m_log.Add("sleep " + std::to_string(milliseconds));
        if (m_whileAsleep)
            m_whileAsleep();
    }};
};

// One direct call of ReleaseCovering: lists to load, target path, state to set, records to refuse,
// expected log and expected result.
struct CoveringCase {
    const char* what;
    Items items;
    std::string target;
    ItemState state;
    std::vector<std::string> refused;
    Log sent;
    CoveringResult result;
};

// Cases with state Paused lift with records ending in 1, and those with Protected restore with 0.
// A refused lift puts back, in reverse order, what was already lifted and returns Refused; a
// refused put-back is retried once and gives LeftLifted if refused again, while a restore retries
// a refused record once and then goes on.
TEST_F(ReleaseTest, CoveringRecordsFollowTheListsAndTheDaemonsAnswers)
{
    const Items allSix{{WriteFile, kTarget}, {FullFile, kTarget}, {WriteFolder, "E:\\"},
                       {FullFolder, "E:\\DATA\\"}, {WriteDrive, "E"}, {FullDrive, "E"}};
    const Items twoDrivesAndFolder{{FullDrive, "E"}, {WriteDrive, "E"}, {FullFolder, "E:\\DATA\\"}};
    const Items twoFoldersAndFile{{FullFolder, "E:\\"}, {FullFolder, "E:\\DATA\\"}, {FullFile, kTarget}};
    const Items example{{FullDrive, "E"}, {FullFolder, "E:\\DATA\\"}, {FullFolder, "E:\\OTHER\\"}, {FullFile, kTarget}};
    // In the second refusal case, E,pw,51 is taken and E,pw,61 refused, so E,pw,60 and then
    // E,pw,50 go out and the folder is never sent. Only the first matching drive letter of a list
    // is sent, upper-cased; folders and files match when they begin the upper-cased target, so
    // E:\DATA\X matches but E:\DATA\X.DOCX does not.
    const CoveringCase cases[] = {
        {"lists in the order 5, 6, 2, 1, 4, 3", allSix, kTarget, Paused, {},
         {"send E,pw,51", "send E,pw,61", "send E:\\DATA\\,pw,21", "send E:\\,pw,11", "send E:\\DATA\\X.DOC,pw,41",
          "send E:\\DATA\\X.DOC,pw,31"},
         CoveringResult::Done},
        {"only the first drive of a list, matched without case, sent as the letter",
         {{FullDrive, "D"}, {FullDrive, "e"}, {FullDrive, "E"}, {WriteDrive, "E"}}, "e:\\data\\x.doc", Paused, {},
         {"send E,pw,51", "send E,pw,61"}, CoveringResult::Done},
        {"folders and files that begin the target, upper-cased",
         {{FullFolder, "e:\\data\\"}, {FullFolder, "E:\\DAT\\"}, {FullFolder, "E:\\DATA\\SUB\\"},
          {WriteFolder, "E:\\OTHER\\"}, {FullFile, "E:\\DATA\\X"}, {WriteFile, "E:\\DATA\\X.DOCX"}},
         kTarget, Paused, {}, {"send E:\\DATA\\,pw,21", "send E:\\DATA\\X,pw,41"}, CoveringResult::Done},
        {"nothing covers the target", {{FullDrive, "F"}, {FullFolder, "E:\\OTHER\\"}, {FullFile, "E:\\DATA\\Y.DOC"}},
         kTarget, Paused, {}, {}, CoveringResult::Done},
        {"a refused first drive is put back and ends the release", twoDrivesAndFolder, kTarget, Paused,
         {"E,pw,51"}, {"send E,pw,51", "send E,pw,50"}, CoveringResult::Refused},
        {"a refused second drive puts the first back too", twoDrivesAndFolder, kTarget, Paused, {"E,pw,61"},
         {"send E,pw,51", "send E,pw,61", "send E,pw,60", "send E,pw,50"}, CoveringResult::Refused},
        {"a refusal followed by an acceptance in one list goes on", twoFoldersAndFile, kTarget, Paused,
         {"E:\\,pw,21"},
         {"send E:\\,pw,21", "send E:\\,pw,20", "send E:\\DATA\\,pw,21", "send E:\\DATA\\X.DOC,pw,41"},
         CoveringResult::Done},
        {"a refused last record ends the release after its list", twoFoldersAndFile, kTarget, Paused,
         {"E:\\DATA\\,pw,21"},
         {"send E:\\,pw,21", "send E:\\DATA\\,pw,21", "send E:\\DATA\\,pw,20", "send E:\\,pw,20"},
         CoveringResult::Refused},
        {"a put-back refused twice leaves the protection lifted", example, kTarget, Paused,
         {"E:\\DATA\\,pw,21", "E,pw,50", "E,pw,50"},
         {"send E,pw,51", "send E:\\DATA\\,pw,21", "send E:\\DATA\\,pw,20", "send E,pw,50", "send E,pw,50"},
         CoveringResult::LeftLifted},
        {"restoring sends the example's records with 0", example, kTarget, Protected, {},
         {"send E,pw,50", "send E:\\DATA\\,pw,20", "send E:\\DATA\\X.DOC,pw,40"}, CoveringResult::Done},
        {"restoring retries a refused record once", example, kTarget, Protected, {"E,pw,50"},
         {"send E,pw,50", "send E,pw,50", "send E:\\DATA\\,pw,20", "send E:\\DATA\\X.DOC,pw,40"},
         CoveringResult::Done},
        {"restoring goes on past a record refused twice", example, kTarget, Protected, {"E,pw,50", "E,pw,50"},
         {"send E,pw,50", "send E,pw,50", "send E:\\DATA\\,pw,20", "send E:\\DATA\\X.DOC,pw,40"},
         CoveringResult::LeftLifted},
    };
    for (const CoveringCase& c : cases) {
        ItemLists empty;
        std::swap(m_lists, empty);
        m_log.Clear();
        // A fresh daemon for each case, so refusal counts never carry into the next; it shadows
        // the fixture's m_daemon.
        RecordingDaemon daemon(m_log, m_listsMutex);
        daemon.Refuse(c.refused);
        AddItems(c.items);
        const CoveringResult result = ReleaseCovering(
            Source(), c.target, c.state,
            [&daemon](std::uint32_t code, std::string_view text) { return daemon.Send(code, text); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(m_log.Entries(), c.sent) << c.what;
    }
}

TEST(TemporaryRelease, AnyStateAboveProtectedCountsAsPaused)
{
    EXPECT_FALSE(IsPausedState(Protected));
    EXPECT_TRUE(IsPausedState(Paused));
    // Any value above Protected counts, 2 included, not just the named Paused.
    EXPECT_TRUE(IsPausedState(static_cast<ItemState>(2)));
}

TEST_F(ReleaseTest, ReleasesOpensSleepsAndRestores)
{
    AddPartExample();
    RunWorker();
    Log expected = Released();
    // Protection goes back in the order it was lifted, each record now ending in 0.
    expected.insert(expected.end(), {"send E,pw,50", "send E:\\DATA\\,pw,20", "send E:\\DATA\\X.DOC,pw,40"});
    EXPECT_EQ(m_log.Entries(), expected);
}

TEST_F(ReleaseTest, OpensTheNameAsShownWhileRecordsCarryItUpperCased)
{
    AddItems({{FullFolder, "e:\\data\\"}});
    m_row = SelectedRow{"e:\\Data\\Report.doc", "Protected"};
    RunWorker();
    // The folder list holds e:\data\, yet its records go out as E:\DATA\.
    EXPECT_EQ(m_log.Entries(), (Log{"send E:\\DATA\\,pw,21", "open e:\\Data\\Report.doc", "sleep 10000",
                                    "send E:\\DATA\\,pw,20"}));
}

TEST_F(ReleaseTest, OnlyARowShownAsPausedIsLeftAlone)
{
    AddPartExample();
    const std::pair<const char*, bool> states[] = {
        {"Pause", false}, {"pause", false}, {"PAUSE", false}, {"Protected", true}, {"Paused", true}};
    for (const auto& [state, releases] : states) {
        m_log.Clear();
        m_row = SelectedRow{kTarget, state};
        RunWorker();
        EXPECT_EQ(m_log.Entries().empty(), !releases) << state;
    }
}

TEST_F(ReleaseTest, NoSelectedRowOrNoWindowDoesNothing)
{
    AddPartExample();
    m_row.reset();
    RunWorker();
    EXPECT_EQ(m_log.Entries(), Log{});

    m_row = SelectedRow{kTarget, "Protected"};
    // With the window's life ended, even a selected row gives no record and no open.
    m_life->End();
    RunWorker();
    EXPECT_EQ(m_log.Entries(), Log{});
}

TEST_F(ReleaseTest, FileUnderNoProtectionOpensWithoutSending)
{
    AddItems({{FullDrive, "F"}, {FullFolder, "E:\\OTHER\\"}, {FullFile, "E:\\DATA\\Y.DOC"}});
    RunWorker();
    // Nothing covers the target, so no record is sent either way, while the file is still opened
    // and the sleep still taken.
    EXPECT_EQ(m_log.Entries(), (Log{"open E:\\DATA\\X.DOC", "sleep 10000"}));
}

TEST_F(ReleaseTest, FailedReleaseOpensNothing)
{
    AddPartExample();
    struct Case {
        const char* what;
        std::vector<std::string> refused;
        Log log;
    };
    // A refused lift ends the release before the open; "restore failed" appears only when a
    // put-back is refused twice.
    const Case cases[] = {
        {"refused first drive record", {"E,pw,51"}, {"send E,pw,51", "send E,pw,50"}},
        {"refused folder after the drive",
         {"E:\\DATA\\,pw,21"},
         {"send E,pw,51", "send E:\\DATA\\,pw,21", "send E:\\DATA\\,pw,20", "send E,pw,50"}},
        {"drive that cannot be put back",
         {"E:\\DATA\\,pw,21", "E,pw,50", "E,pw,50"},
         {"send E,pw,51", "send E:\\DATA\\,pw,21", "send E:\\DATA\\,pw,20", "send E,pw,50", "send E,pw,50",
          "restore failed E:\\DATA\\X.DOC"}},
    };
    for (const Case& c : cases) {
        m_log.Clear();
        RecordingDaemon daemon(m_log, m_listsMutex);
        daemon.Refuse(c.refused);
        ReleaseHost host = Host();
        // A copy of the host with only the sender swapped for this case's daemon.
        host.send = [&daemon](std::uint32_t code, std::string_view text) { return daemon.Send(code, text); };
        ReleaseWorker(host, Source(), m_life, m_sleeper).Run();
        EXPECT_EQ(m_log.Entries(), c.log) << c.what;
    }
}

TEST_F(ReleaseTest, RefusedRestoreIsToldAfterTheRestGoesBack)
{
    AddPartExample();
    // Refused twice, the folder's put-back is retried once, the file is still restored, and the
    // failure is reported last.
    m_daemon.Refuse({"E:\\DATA\\,pw,20", "E:\\DATA\\,pw,20"});
    RunWorker();
    Log expected = Released();
    expected.insert(expected.end(), {"send E,pw,50", "send E:\\DATA\\,pw,20", "send E:\\DATA\\,pw,20",
                                     "send E:\\DATA\\X.DOC,pw,40", "restore failed E:\\DATA\\X.DOC"});
    EXPECT_EQ(m_log.Entries(), expected);
}

TEST_F(ReleaseTest, WindowClosedDuringTheSleepSendsNothingMore)
{
    AddPartExample();
    // The window ends during the sleep, so no record follows it.
    m_whileAsleep = [this] { m_life->End(); };
    RunWorker();
    EXPECT_EQ(m_log.Entries(), Released());
}

TEST_F(ReleaseTest, PasswordForgottenDuringTheSleepStillPutsProtectionBack)
{
    AddPartExample();
    // The password is cleared under the lock during the sleep, yet the restore records still carry
    // pw, so they use the password read before the sleep.
    m_whileAsleep = [this] {
        std::scoped_lock lock(m_listsMutex);
        m_scrambled.clear(); // the window was hidden
    };
    RunWorker();
    Log expected = Released();
    expected.insert(expected.end(), {"send E,pw,50", "send E:\\DATA\\,pw,20", "send E:\\DATA\\X.DOC,pw,40"});
    EXPECT_EQ(m_log.Entries(), expected);
}

TEST_F(ReleaseTest, PausedItemsAreNeitherLiftedNorPutBack)
{
    AddPartExample();
    // E:\DATA\, paused beforehand, is skipped both ways; only the drive and the file are lifted
    // and restored.
    m_lists[FullFolder].SetState("E:\\DATA\\", Paused);
    RunWorker();
    EXPECT_EQ(m_log.Entries(), (Log{"send E,pw,51", "send E:\\DATA\\X.DOC,pw,41", "open E:\\DATA\\X.DOC",
                                    "sleep 10000", "send E,pw,50", "send E:\\DATA\\X.DOC,pw,40"}));
}

// A worker on its own detached thread while the window, its lists and its
// lock are destroyed during the sleep: it must touch none of them afterwards.
TEST(ReleaseWorkerThread, OutlivesTheWindowThatStartedIt)
{
    struct Window {
        std::mutex mutex;
        ItemLists lists;
        std::string scrambled = "pw";
    };
    // On the heap so it can be destroyed while the worker sleeps.
    auto window = std::make_unique<Window>();
    window->lists[FullDrive].Append(ProtectedItem('E'));
    window->lists[FullFile].Append(ProtectedItem(kTarget));
    auto life = std::make_shared<WindowLife>();
    // Shared and captured by value so the log outlives both the window and the worker's callbacks.
    auto log = std::make_shared<Timeline>();

    std::promise<void> asleep;
    std::promise<void> closed;
    std::shared_future<void> closedSignal = closed.get_future().share();
    // Signals the test once asleep, then waits at most 5 s for the window to be gone.
    RecordingSleeper sleeper([&asleep, closedSignal, log](unsigned milliseconds) {
        log->Add("sleep " + std::to_string(milliseconds));
        asleep.set_value();
        closedSignal.wait_for(5s);
    });
    // The password getter reads through w, which no longer points at a live Window after
    // window.reset, so the test holds only if the worker reads the password before the sleep.
    Window* const w = window.get();
    ReleaseHost host{[log](std::uint32_t, std::string_view text) {
                         log->Add("send " + std::string(text));
                         return true;
                     },
                     [] { return std::optional<SelectedRow>(SelectedRow{kTarget, "Protected"}); },
                     [log](const std::string& path) { log->Add("open " + path); },
                     [log](const std::string& path) { log->Add("restore failed " + path); }};
    // Start runs the worker on its own thread and returns a future for its end.
    std::future<void> ended =
        ReleaseWorker(host, ItemListsSource{w->mutex, w->lists, [w] { return std::string_view(w->scrambled); }},
                      life, sleeper)
            .Start();

    const bool sleptInTime = asleep.get_future().wait_for(5s) == std::future_status::ready;
    // The window goes the way the main window does: it ends its life, then
    // destroys its lists and lock and lets go of its share of the flag.
    life->End();
    window.reset();
    life.reset();
    closed.set_value();
    const bool endedInTime = ended.wait_for(5s) == std::future_status::ready;

    EXPECT_TRUE(sleptInTime);
    ASSERT_TRUE(endedInTime);
    // Only the release and the sleep appear: once life has ended, no restore record follows.
    EXPECT_EQ(log->Entries(), (Log{"send E,pw,51", "send E:\\DATA\\X.DOC,pw,41", "open E:\\DATA\\X.DOC",
                                   "sleep 10000"}));
}

} // namespace
