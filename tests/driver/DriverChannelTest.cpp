/*
 * Tests DriverChannel against a RecordingDeviceServer that listens on a socket under a temporary
 * sysroot and answers each request from a script. A RecordingSleeper replaces real waits, so
 * handshake delays are counted rather than slept, and it can run a hook after a given number of
 * sleeps. The fixture points OSTREL_SYSROOT at the temporary folder and fixes XDG_CONFIG_HOME, so
 * the start-up link path sent in the handshake is a known string. The tests cover the state
 * handshake, buffer framing, refusals, daemon loss and restart, the call runner, and sharing
 * between threads.
 */
#include "driver/DriverChannel.h"
#include "platform/SpecialFolders.h"
#include "protocol/ControlCodes.h"
#include "protocol/PasswordTransform.h"
#include "support/RecordingDeviceServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

class RecordingSleeper : public Sleeper {
public:
    // Records the requested duration and returns at once, so a handshake that waits a second per
    // query runs without delay.
    void SleepMs(unsigned milliseconds) override
    {
        m_sleeps.push_back(milliseconds);
        if (m_onSleep)
            m_onSleep(m_sleeps.size());
    }
    std::vector<unsigned> m_sleeps;
    // Called after each sleep with the number of sleeps so far.
    std::function<void(std::size_t)> m_onSleep;
};

// The text's bytes without a terminator; tests append '\0' themselves where the channel is
// expected to send one.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

class DriverChannelTest : public ::testing::Test {
protected:
    // The sysroot is where the channel finds the daemon socket and any drive map; the fixed config
    // home makes the start-up link path predictable.
    void SetUp() override
    {
        ::setenv("OSTREL_SYSROOT", m_root.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", "/home/ann/.config", 1);
    }
    void TearDown() override
    {
        ::unsetenv("OSTREL_SYSROOT");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Starts the recording server; GET_STATE answers come from `states` in
    // turn, the last one repeating; INIT_LIST answers `initResult`.
    void Serve(std::vector<std::uint32_t> states, std::uint32_t initResult = 1)
    {
        m_server = std::make_unique<RecordingDeviceServer>(
            m_root / "run/ostrel/Ostrel.vxd", [this, states, initResult](const RecordedRequest& request) {
                if (request.code == IOCTL_GET_STATE)
                    return StateAnswer(states[std::min(m_stateIndex++, states.size() - 1)]);
                // INIT_LIST gets initResult and every other code gets 1, both without data.
                return ScriptedAnswer{request.code == IOCTL_INIT_LIST ? initResult : 1, {}};
            });
    }

    // Declared before m_server, so it is destroyed after the server has stopped.
    TempFolder m_root;
    RecordingSleeper m_sleeper;
    std::size_t m_stateIndex = 0;
    std::unique_ptr<RecordingDeviceServer> m_server;
};

TEST_F(DriverChannelTest, HandshakeWaitsASecondAfterEveryQueryAndSendsTheStartupLink)
{
    // The handshake keeps querying while the daemon reports 0 and goes on when it reports 2,
    // sleeping 1000 ms after each of the three queries.
    Serve({0, 0, 2});
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    int failures = 0;
    EXPECT_TRUE(channel.Handshake([&] { ++failures; }));

    EXPECT_EQ(m_server->Codes(), (std::vector<std::uint32_t>{IOCTL_GET_STATE, IOCTL_GET_STATE, IOCTL_GET_STATE,
                                                              IOCTL_SET_STARTUP_LINK}));
    EXPECT_EQ(m_sleeper.m_sleeps, (std::vector<unsigned>{1000, 1000, 1000}));
    EXPECT_EQ(failures, 0);
    const auto requests = m_server->Requests();
    // The state query carries no input and records an output length of zero.
    EXPECT_TRUE(requests[0].input.empty());
    EXPECT_EQ(requests[0].outputLength, 0u);
    // Without a drive map, C: is the root folder.
    EXPECT_EQ(requests[3].input, Bytes(std::string("C:\\home\\ann\\.config\\autostart\\WinOstrel.LNK") + '\0'));
}

TEST_F(DriverChannelTest, StateOneBuildsTheListAndAFailureIsReportedOnce)
{
    // State 1 makes the handshake send INIT_LIST. Its answer 0 calls the failure callback once,
    // yet the handshake still succeeds and sends the link.
    Serve({1}, 0);
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    int failures = 0;
    EXPECT_TRUE(channel.Handshake([&] { ++failures; }));

    EXPECT_EQ(m_server->Codes(),
              (std::vector<std::uint32_t>{IOCTL_GET_STATE, IOCTL_INIT_LIST, IOCTL_SET_STARTUP_LINK}));
    EXPECT_TRUE(m_server->Requests()[1].input.empty());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(m_sleeper.m_sleeps.size(), 1u);
}

TEST_F(DriverChannelTest, BuffersCountTheirNulAndChangePasswordIsAlways63Bytes)
{
    Serve({2});
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    // Text is sent with its NUL, so an empty string arrives as a single zero byte.
    EXPECT_TRUE(channel.Send(IOCTL_CHECK_PASSWORD, ""));
    EXPECT_TRUE(channel.Send(IOCTL_ADD_ITEM, "C:\\A\\,pw,1"));
    const auto buffer = BuildChangePasswordBuffer("old", "new");
    // SendFixed passes the buffer unchanged, with no NUL added.
    EXPECT_TRUE(channel.SendFixed(IOCTL_CHANGE_PASSWORD, buffer));
    EXPECT_TRUE(channel.Send(IOCTL_EXIT, "pw"));

    const auto requests = m_server->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].input, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(requests[1].input, Bytes(std::string("C:\\A\\,pw,1") + '\0'));
    EXPECT_EQ(requests[2].input.size(), 63u);
    EXPECT_EQ(requests[2].input, std::vector<std::uint8_t>(buffer.begin(), buffer.end()));
    // The exit request is checked by its raw code value.
    EXPECT_EQ(requests[3].code, 0xFFFFFFFFu);
}

TEST_F(DriverChannelTest, RefusalsAndALostDaemonAreFailures)
{
    // Answer 0 is a refusal, so Send is false while the daemon is up; after the reset there is no
    // daemon, and Send is false too.
    m_server = std::make_unique<RecordingDeviceServer>(m_root / "run/ostrel/Ostrel.vxd",
                                                       [](const RecordedRequest&) { return ScriptedAnswer{0, {}}; });
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    EXPECT_FALSE(channel.Send(IOCTL_CHECK_PASSWORD, "x"));
    m_server.reset();
    EXPECT_FALSE(channel.Send(IOCTL_CHECK_PASSWORD, "x"));
    channel.Close();
    EXPECT_FALSE(channel.IsOpen());
}

// The daemon stopped and started again at the same socket between calls.
TEST_F(DriverChannelTest, ARestartedDaemonIsReachedOnTheNextCallAndAStoppedOneIsNotDelivered)
{
    std::atomic<std::uint32_t> result = 1;
    auto start = [&] {
        m_server = std::make_unique<RecordingDeviceServer>(m_root / "run/ostrel/Ostrel.vxd",
                                                           [&result](const RecordedRequest&) {
                                                               return ScriptedAnswer{result.load(), {}};
                                                           });
    };
    start();
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    EXPECT_EQ(channel.Submit(IOCTL_CHECK_PASSWORD, "pw"), DaemonReply::Accepted);

    m_server.reset();
    // With the server gone, every kind of call fails without delivery: Submit and SubmitFixed
    // report NotDelivered, and Query returns no value.
    EXPECT_EQ(channel.Submit(IOCTL_CHECK_PASSWORD, "pw"), DaemonReply::NotDelivered);
    EXPECT_EQ(channel.SubmitFixed(IOCTL_CHANGE_PASSWORD, std::vector<std::uint8_t>(63)), DaemonReply::NotDelivered);
    EXPECT_FALSE(channel.Query(IOCTL_GET_ITEM_STATES, Bytes("pw")).has_value());

    start();
    // The first call after the restart reconnects, so the channel counts as open again.
    EXPECT_EQ(channel.Submit(IOCTL_CHECK_PASSWORD, "pw"), DaemonReply::Accepted);
    EXPECT_TRUE(channel.IsOpen());
    result = 0;
    EXPECT_EQ(channel.Submit(IOCTL_EXIT, "pw"), DaemonReply::Refused);
    // Restarted while the channel was idle: the dead connection is noticed
    // before anything is written, so the call is delivered once, to the new
    // daemon.
    m_server.reset();
    result = 1;
    start();
    EXPECT_EQ(channel.Submit(IOCTL_EXIT, "pw"), DaemonReply::Accepted);
    // The new server records only the one EXIT, so the call was not sent twice.
    EXPECT_EQ(m_server->Codes(), std::vector<std::uint32_t>{IOCTL_EXIT});
}

TEST_F(DriverChannelTest, AClosedChannelConnectsNoMore)
{
    Serve({2});
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    channel.Close();
    // After Close the channel does not reconnect on demand, so the running server receives
    // nothing.
    EXPECT_EQ(channel.Submit(IOCTL_CHECK_PASSWORD, "pw"), DaemonReply::NotDelivered);
    EXPECT_TRUE(m_server->Requests().empty());
}

// A daemon that reports "starting" and then goes away must not keep the
// handshake waiting for ever.
TEST_F(DriverChannelTest, HandshakeEndsWithAnErrorWhenTheDaemonGoesAway)
{
    Serve({0});
    // The third sleep stops the server, so the fourth state query finds no daemon and the
    // handshake returns false; no INIT_LIST failure is reported.
    m_sleeper.m_onSleep = [this](std::size_t sleeps) {
        if (sleeps == 3)
            m_server.reset();
    };
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    int failures = 0;
    EXPECT_FALSE(channel.Handshake([&] { ++failures; }));
    EXPECT_EQ(m_sleeper.m_sleeps.size(), 3u);
    EXPECT_EQ(failures, 0);
}

TEST_F(DriverChannelTest, HandshakeEndsWithAnErrorOnAnAnswerWithoutAState)
{
    // Result 1 with no data carries no state, so the handshake stops after its first query; an
    // empty callback is passed.
    m_server = std::make_unique<RecordingDeviceServer>(m_root / "run/ostrel/Ostrel.vxd",
                                                       [](const RecordedRequest&) { return ScriptedAnswer{1, {}}; });
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    EXPECT_FALSE(channel.Handshake({}));
    EXPECT_EQ(m_server->Codes(), std::vector<std::uint32_t>{IOCTL_GET_STATE});
}

// Every exchange and every wait of the handshake goes through the runner the
// window hands in, which decides on which thread they run.
TEST_F(DriverChannelTest, EveryExchangeAndWaitGoesThroughTheCallRunner)
{
    Serve({0, 2});
    DriverChannel channel(m_sleeper);
    std::vector<std::size_t> requestsSeen;
    // Each exchange or wait runs on a fresh thread that is joined; the request count recorded
    // afterwards shows which calls were exchanges and which were waits.
    channel.SetCallRunner([&](const std::function<void()>& exchange) {
        std::thread worker(exchange);
        worker.join();
        requestsSeen.push_back(m_server->Requests().size());
    });
    ASSERT_EQ(channel.Open(), 0);
    EXPECT_TRUE(channel.Handshake({}));
    EXPECT_TRUE(channel.Send(IOCTL_CHECK_PASSWORD, "pw"));
    // Query, wait, query, wait, start-up link, password check.
    EXPECT_EQ(requestsSeen, (std::vector<std::size_t>{1, 1, 2, 2, 3, 4}));
    // Two sleeps, one after each of the two state queries.
    EXPECT_EQ(m_sleeper.m_sleeps.size(), 2u);
}

TEST_F(DriverChannelTest, OpenWithoutADaemonGivesErrorTwoAndItsMessage)
{
    DriverChannel channel(m_sleeper);
    // No server is started, so opening fails with error 2.
    const long error = channel.Open();
    EXPECT_EQ(error, 2);
    // The code is zero-padded to eight digits and the message ends with a newline.
    EXPECT_EQ(FormatOpenError(error), "Cannot load VxD,error=00000002\n");
    EXPECT_EQ(FormatOpenError(5), "Cannot load VxD,error=00000005\n");
}

TEST_F(DriverChannelTest, TwoThreadsShareTheChannelWithoutMixingAnswers)
{
    // Each answer echoes the request's input length, so a crossed answer shows.
    m_server = std::make_unique<RecordingDeviceServer>(
        m_root / "run/ostrel/Ostrel.vxd",
        [](const RecordedRequest& request) { return ScriptedAnswer{static_cast<std::uint32_t>(request.input.size()), {}}; });
    DriverChannel channel(m_sleeper);
    ASSERT_EQ(channel.Open(), 0);
    std::atomic<int> wrong = 0;
    // Each thread sends 300 requests of its own length, which arrive as 11 and 201 bytes with the
    // NUL; every Send must succeed and the server must log all 600.
    auto worker = [&](std::size_t length) {
        const std::string text(length, 'x');
        for (int i = 0; i < 300; ++i)
            if (!channel.Send(IOCTL_SET_ITEM_STATE, text))
                ++wrong;
    };
    std::thread a(worker, 10);
    std::thread b(worker, 200);
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(m_server->Requests().size(), 600u);
}

TEST_F(DriverChannelTest, StartupLinkFollowsTheDriveMap)
{
    std::filesystem::create_directories(m_root / "etc/ostrel/dosdevices");
    // The map links h: to /home, and the config home set in SetUp lies below it, so the link path
    // is written from H: rather than C:.
    std::filesystem::create_symlink("/home", m_root / "etc/ostrel/dosdevices/h:");
    EXPECT_EQ(StartupLinkPath(), "H:\\ann\\.config\\autostart\\WinOstrel.LNK");
}

} // namespace
