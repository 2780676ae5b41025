/*
 * Runs ostreld inside a DaemonSandbox and talks to it through one DeviceClient, for the daemon
 * tests that derive from it. StartWithPassword stores the password in the sandbox before starting
 * the daemon, then connects; Restart closes the client before killing the daemon and reconnects to
 * the new one. Requests carry the scrambled password, so m_password and m_wrong hold scrambled
 * forms. SyncedListFiles sends IOCTL_INIT_LIST before it reads the list files from the data
 * folder.
 */
#pragma once

#include "DaemonSandbox.h"
#include "support/RootSuite.h"
#include "DeviceClient.h"

#include "protocol/ControlCodes.h"
#include "protocol/PasswordTransform.h"
#include "store/ItemListLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>

// A running daemon with the password "secret" and one connected client.
class DaemonFixture : public ::testing::Test {
protected:
    static constexpr const char* kPasswordText = "secret";

    void SetUp() override { StartWithPassword(kPasswordText); }

    void StartWithPassword(const std::string& text)
    {
        // Without root, the test is skipped.
        if (::geteuid() != 0)
            OSTREL_SKIP_WITHOUT("needs root: ostreld enforces every item it accepts with the immutable attribute "
                            "(CAP_LINUX_IMMUTABLE), fanotify marks and remounts (CAP_SYS_ADMIN)");
        // The password is stored before Start; a nonzero result fails the test with the sandbox
        // log.
        ASSERT_EQ(m_sandbox.SetPassword(text), 0) << m_sandbox.LogText();
        m_password = ScramblePassword(text);
        ASSERT_NO_THROW(m_sandbox.Start());
        ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));
    }

    void Restart()
    {
        m_client.Close();
        m_sandbox.Kill();
        ASSERT_NO_THROW(m_sandbox.Start());
        ASSERT_TRUE(m_client.Connect(m_sandbox.SocketPath()));
    }

    std::uint32_t State()
    {
        const auto answer = m_client.Call(IOCTL_GET_STATE, {}, 0);
        EXPECT_TRUE(answer.delivered);
        EXPECT_EQ(answer.output.size(), 4u);
        // Only the first byte is returned; 0xFF marks an answer that is not four bytes long.
        return answer.output.size() == 4 ? answer.output[0] : 0xFFu;
    }

    bool Send(std::uint32_t code, const std::string& text) { return m_client.SendText(code, text); }

    // The daemon rewrites the list files behind its answers; IOCTL_INIT_LIST
    // answers only once they are on disk.
    ItemLists SyncedListFiles()
    {
        EXPECT_NE(m_client.Call(IOCTL_INIT_LIST, {}, 0).result, 0u);
        ItemLists lists;
        LoadItemLists(m_sandbox.DataFolder(), lists);
        return lists;
    }

    // Creates a file (or, for a name ending in "/", a folder) on drive C.
    std::string MakeOnDriveC(const std::string& relative)
    {
        const auto host = m_sandbox.DriveC() / relative;
        if (relative.ends_with('/'))
            std::filesystem::create_directories(host);
        else
            WriteTestFile(host, "content");
        // For example, 'Docs/Letter.txt' becomes 'C:\Docs\Letter.txt' and 'Docs/' becomes
        // 'C:\Docs\'.
        std::string windows = "C:\\" + relative;
        for (char& c : windows)
            if (c == '/')
                c = '\\';
        return windows;
    }

    DaemonSandbox m_sandbox;
    DeviceClient m_client;
    std::string m_password;
    const std::string m_wrong = ScramblePassword("wrong");
};
