#pragma once

#include "DaemonSandbox.h"
#include "DeviceClient.h"
#include "EnforceTestSupport.h"

#include "protocol/ControlCodes.h"
#include "protocol/ItemCategory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

// Ends the test process when a test hangs, after clearing what the sandbox
// holds (the daemon, its flags, the image), well before the runner's own
// timeout would kill the process with nothing cleared.
class TestWatchdog {
public:
    TestWatchdog(DaemonSandbox& sandbox, std::chrono::seconds limit);
    TestWatchdog(const TestWatchdog&) = delete;
    TestWatchdog& operator=(const TestWatchdog&) = delete;
    ~TestWatchdog();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// A real ostreld with the password "secret", started as root in a sandbox,
// and one connected client. The items live on drive C: (a temporary folder
// on a filesystem that carries the immutable attribute) and D: (an ext4
// image of its own).
class EnforcedDaemonTest : public ::testing::Test {
protected:
    static constexpr auto kTestLimit = std::chrono::seconds(100);

    void SetUp() override;
    void TearDown() override;

    // Creates a file, or a folder for a name ending in "/", on drive C and
    // gives its Windows form.
    std::string MakeOnDriveC(const std::string& relative, const std::string& content = "content");
    std::filesystem::path OnDriveC(const std::string& relative) const { return m_sandbox.DriveC() / relative; }

    bool Add(const std::string& path, ItemCategory category);
    bool Remove(const std::string& path, ItemCategory category);
    // As the release sends them: the path in upper case.
    bool Pause(const std::string& path, ItemCategory category);
    bool Resume(const std::string& path, ItemCategory category);
    bool Send(std::uint32_t code, const std::string& text);
    bool InitList();
    std::uint32_t State(DeviceClient& client);

    // Whether `path` carries the immutable attribute; opens nothing.
    static bool CarriesImmutable(const std::filesystem::path& path);
    // The paths at or below `root` that carry the immutable attribute (its
    // folders are listed, so none of them may be fully protected).
    static std::vector<std::string> ImmutablePaths(const std::filesystem::path& root);

    DaemonSandbox m_sandbox;
    DeviceClient m_client;
    std::string m_password;
    std::unique_ptr<TestWatchdog> m_watchdog;
};
