// Malformed input, several clients and the program's own channel against a
// real ostreld.
#include "DaemonFixture.h"

#include "driver/DriverChannel.h"
#include "protocol/DeviceFrames.h"
#include "protocol/ItemRecords.h"
#include "store/ItemListLoader.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using DaemonRobustnessTest = DaemonFixture;

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    // Copies the text without a NUL ending, unlike TextWithNul, to build inputs the daemon must
    // reject for lacking one.
    return {text.begin(), text.end()};
}

TEST_F(DaemonRobustnessTest, MalformedRequestsAreAnsweredZeroAndTheConnectionGoesOn)
{
    const std::string file = MakeOnDriveC("f.txt");
    struct Case {
        const char* why;
        std::uint32_t code;
        std::vector<std::uint8_t> input;
    };
    // Each case breaks one rule of the request format. A record is path, password and a one-digit
    // category within range. State records refuse a single digit or a sign. Passwords must end in
    // a NUL and be at most 29 bytes.
    const std::vector<Case> cases = {
        {"unknown code", 12345, TextWithNul(m_password)},
        {"record without NUL", IOCTL_ADD_ITEM, Bytes(FormatAddRecord(file, m_password, WriteFile))},
        {"empty input", IOCTL_ADD_ITEM, {}},
        {"no comma", IOCTL_ADD_ITEM, TextWithNul(file)},
        {"one comma", IOCTL_ADD_ITEM, TextWithNul(file + ",3")},
        {"category 7", IOCTL_ADD_ITEM, TextWithNul(file + "," + m_password + ",7")},
        {"category 0", IOCTL_REMOVE_ITEM, TextWithNul(file + "," + m_password + ",0")},
        {"code not a digit", IOCTL_ADD_ITEM, TextWithNul(file + "," + m_password + ",x")},
        {"code of two digits", IOCTL_ADD_ITEM, TextWithNul(file + "," + m_password + ",33")},
        {"state code of one digit", IOCTL_SET_ITEM_STATE, TextWithNul(file + "," + m_password + ",3")},
        {"state code with sign", IOCTL_SET_ITEM_STATE, TextWithNul(file + "," + m_password + ",+3")},
        {"password over 29 bytes", IOCTL_CHECK_PASSWORD, TextWithNul(m_password + std::string(30, 'x'))},
        {"password without NUL", IOCTL_CHECK_PASSWORD, Bytes(m_password)},
        {"exit without NUL", IOCTL_EXIT, Bytes(m_password)},
        {"binary noise", IOCTL_SET_ITEM_STATE, {0xff, 0x2c, 0x2c, 0x00, 0x2c, 0x31, 0x30}},
        {"change password too short", IOCTL_CHANGE_PASSWORD, TextWithNul(",")},
    };
    // All cases share one connection, so each refusal must leave it usable for the next.
    for (const auto& item : cases) {
        SCOPED_TRACE(item.why);
        const auto answer = m_client.Call(item.code, item.input, 0);
        // ASSERT stops at once if the connection broke, since every later case would then fail for
        // that reason alone.
        ASSERT_TRUE(answer.delivered);
        EXPECT_EQ(answer.result, 0u);
        EXPECT_TRUE(answer.output.empty());
    }
    // Afterwards the daemon must be ready, still accept the password, and have nothing in the
    // WriteFile list from the malformed adds.
    EXPECT_EQ(State(), kStateReady);
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, m_password));
    const ItemLists lists = SyncedListFiles();
    EXPECT_TRUE(lists[WriteFile].IsEmpty());
}

TEST_F(DaemonRobustnessTest, OverlongInputIsDiscardedAndAnsweredZero)
{
    // Two lengths are tried, one byte over the limit and 1 MiB. The header announces the length
    // and then exactly that many bytes follow.
    for (const std::uint32_t length : {kMaxRequestInput + 1, 1u << 20}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> frame;
        AppendU32(frame, IOCTL_CHECK_PASSWORD);
        AppendU32(frame, length);
        AppendU32(frame, 0);
        ASSERT_TRUE(m_client.SendRaw(frame));
        const std::vector<std::uint8_t> block(64 * 1024, 'a');
        // Sent in 64 KiB pieces, so 1 << 20 takes 16 of them. The daemon must read and discard all
        // of them to reach the next frame, and the answer and checks below show the stream stayed
        // in step.
        for (std::uint32_t sent = 0; sent < length;) {
            const std::uint32_t chunk = std::min<std::uint32_t>(length - sent, static_cast<std::uint32_t>(block.size()));
            ASSERT_TRUE(m_client.SendRaw(std::span(block).first(chunk)));
            sent += chunk;
        }
        const auto answer = m_client.ReadAnswer();
        ASSERT_TRUE(answer.delivered);
        EXPECT_EQ(answer.result, 0u);
        EXPECT_EQ(State(), kStateReady);
    }
    EXPECT_TRUE(Send(IOCTL_CHECK_PASSWORD, m_password));
}

TEST_F(DaemonRobustnessTest, TruncatedFramesEndOnlyTheirOwnConnection)
{
    std::vector<std::uint8_t> fullHeader;
    AppendU32(fullHeader, IOCTL_ADD_ITEM);
    AppendU32(fullHeader, 100);
    AppendU32(fullHeader, 0);
    // Three ways to end a connection mid-frame: inside the header, after a header announcing 100
    // bytes of input, and after 10 of those 100 bytes.
    const std::vector<std::vector<std::uint8_t>> truncated = {
        {0xe3, 0x03},                                             // half a header
        fullHeader,                                               // header, no input
        [&] { auto f = fullHeader; f.insert(f.end(), 10, 'x'); return f; }(), // part of the input
    };
    // Each frame goes on its own connection, which is closed right after, so the daemon meets the
    // end of the stream in the middle of a frame.
    for (const auto& bytes : truncated) {
        DeviceClient broken;
        ASSERT_TRUE(broken.Connect(m_sandbox.SocketPath()));
        ASSERT_TRUE(broken.SendRaw(bytes));
        broken.Close();
    }
    // Only those connections may end: the daemon stays ready and a new client is served.
    EXPECT_EQ(State(), kStateReady);
    DeviceClient fresh;
    ASSERT_TRUE(fresh.Connect(m_sandbox.SocketPath()));
    EXPECT_TRUE(fresh.SendText(IOCTL_CHECK_PASSWORD, m_password));
}

TEST_F(DaemonRobustnessTest, SeveralClientsAreServedAtOnce)
{
    // 6 clients each add 8 files, with a password check before each add. That makes 96 requests,
    // and all of them must be accepted.
    constexpr int kClients = 6;
    constexpr int kFilesEach = 8;
    std::vector<std::string> files;
    for (int c = 0; c < kClients; ++c)
        for (int f = 0; f < kFilesEach; ++f)
            files.push_back(MakeOnDriveC("c" + std::to_string(c) + "_" + std::to_string(f) + ".txt"));

    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value, so each thread keeps its own index.
        threads.emplace_back([&, c] {
            DeviceClient client;
            if (!client.Connect(m_sandbox.SocketPath()))
                return;
            for (int f = 0; f < kFilesEach; ++f) {
                // Each client takes its own 8 files, starting at index c * 8.
                const std::string& file = files[static_cast<std::size_t>(c * kFilesEach + f)];
                // SendText's bool adds 1 for each accepted request.
                accepted += client.SendText(IOCTL_CHECK_PASSWORD, m_password);
                accepted += client.SendText(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, FullFile));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(accepted.load(), 2 * kClients * kFilesEach);
    const ItemLists lists = SyncedListFiles();
    // Every file from every client must end up in the FullFile list.
    EXPECT_EQ(lists[FullFile].Count(), files.size());
}

// Answers the handshake's one-second waits at once.
class NoWaitSleeper final : public Sleeper {
public:
    void SleepMs(unsigned) override {}
};

TEST_F(DaemonRobustnessTest, DriverChannelHandshakesAndChecksThePassword)
{
    NoWaitSleeper sleeper;
    // The channel takes the sleeper and the socket path, and Open returns 0 on success.
    DriverChannel channel(sleeper, m_sandbox.SocketPath());
    ASSERT_EQ(channel.Open(), 0);
    bool initFailed = false;
    // The callback runs only if the handshake's initialisation fails.
    channel.Handshake([&] { initFailed = true; });
    EXPECT_FALSE(initFailed);
    EXPECT_TRUE(channel.Send(IOCTL_CHECK_PASSWORD, m_password));
    EXPECT_FALSE(channel.Send(IOCTL_CHECK_PASSWORD, m_wrong));

    // After an accepted exit the next handshake builds the list again.
    ASSERT_TRUE(channel.Send(IOCTL_EXIT, m_password));
    // The first channel is closed before a new one handshakes with the same daemon.
    channel.Close();
    DriverChannel again(sleeper, m_sandbox.SocketPath());
    ASSERT_EQ(again.Open(), 0);
    again.Handshake([&] { initFailed = true; });
    EXPECT_FALSE(initFailed);
    // A ready state shows the second handshake brought the daemon back after the exit.
    EXPECT_EQ(State(), kStateReady);
}

TEST_F(DaemonRobustnessTest, TwoThreadsShareOneDriverChannel)
{
    NoWaitSleeper sleeper;
    DriverChannel channel(sleeper, m_sandbox.SocketPath());
    ASSERT_EQ(channel.Open(), 0);
    const std::string file = MakeOnDriveC("shared.txt");
    ASSERT_TRUE(channel.Send(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, FullFile)));

    std::atomic<int> accepted{0};
    constexpr int kRounds = 40;
    std::thread worker([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Alternates pause and protect on one item, so every state request changes the item.
            const ItemState state = i % 2 == 0 ? Paused : Protected;
            accepted += channel.Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(file, m_password, FullFile, state));
        }
    });
    // Meanwhile the main thread checks the password over the same channel. 80 acceptances show
    // each caller got its own reply.
    for (int i = 0; i < kRounds; ++i)
        accepted += channel.Send(IOCTL_CHECK_PASSWORD, m_password);
    worker.join();
    EXPECT_EQ(accepted.load(), 2 * kRounds);
}

// The program's channel outlives a daemon killed between two calls: with
// none running a call is not delivered (never a refusal), and once the
// daemon runs again the next call connects anew and pause, resume and exit
// all go through.
TEST_F(DaemonRobustnessTest, DriverChannelReachesADaemonKilledAndStartedAgain)
{
    NoWaitSleeper sleeper;
    DriverChannel channel(sleeper, m_sandbox.SocketPath());
    ASSERT_EQ(channel.Open(), 0);
    // A handshake with an empty callback must return true.
    ASSERT_TRUE(channel.Handshake({}));
    const std::string file = MakeOnDriveC("kept.txt");
    ASSERT_EQ(channel.Submit(IOCTL_ADD_ITEM, FormatAddRecord(file, m_password, FullFile)), DaemonReply::Accepted);

    m_client.Close();
    m_sandbox.Kill();
    // With no daemon running, both calls must be NotDelivered, never Refused.
    EXPECT_EQ(channel.Submit(IOCTL_CHECK_PASSWORD, m_password), DaemonReply::NotDelivered);
    EXPECT_EQ(channel.Submit(IOCTL_CHECK_PASSWORD, m_password), DaemonReply::NotDelivered)
        << "each call tries one connection and then gives up";

    ASSERT_NO_THROW(m_sandbox.Start());
    // After the restart the next call reconnects, and a wrong password then gets a plain Refused.
    EXPECT_EQ(channel.Submit(IOCTL_CHECK_PASSWORD, m_wrong), DaemonReply::Refused);
    // Pausing and then protecting shows that the item added before the kill survived and that
    // changes are accepted again.
    EXPECT_EQ(channel.Submit(IOCTL_SET_ITEM_STATE, FormatStateRecord(file, m_password, FullFile, Paused)),
              DaemonReply::Accepted);
    EXPECT_EQ(channel.Submit(IOCTL_SET_ITEM_STATE, FormatStateRecord(file, m_password, FullFile, Protected)),
              DaemonReply::Accepted);
    EXPECT_EQ(channel.Submit(IOCTL_EXIT, m_password), DaemonReply::Accepted);
}

} // namespace
