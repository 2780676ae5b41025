#pragma once

#include "FakeEnforcement.h"

#include "daemon/ItemDatabase.h"
#include "daemon/ItemRegistry.h"
#include "daemon/ListFileUpdater.h"
#include "daemon/ListFileWriter.h"
#include "platform/FilePrefix.h"
#include "protocol/ListFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// An item registry over a real store and real list files in a scratch
// folder, with the enforcement in memory. The sysroot is the scratch folder,
// whose drive map has C: and E: below it, so host paths are known in advance
// and nothing outside the folder is touched.
class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("OSTREL_SYSROOT", m_root.Path().c_str(), 1);
        const auto map = m_root / "etc/ostrel/dosdevices";
        std::filesystem::create_directories(map);
        for (const char* drive : {"c", "e"}) {
            std::filesystem::create_directories(m_root / drive);
            std::filesystem::create_symlink(m_root / drive, map / (std::string(drive) + ":"));
        }
        std::filesystem::create_directories(m_root / "data");
    }
    void TearDown() override { ::unsetenv("OSTREL_SYSROOT"); }

    // The host path of a path below drive C: ("DATA/" for C:\DATA\).
    std::string OnC(const std::string& relative) const { return (m_root / "c").string() + "/" + relative; }
    std::string DriveE() const { return (m_root / "e").string(); }

    // The paths the list files hold once every rewrite is on disk.
    std::vector<std::string> Listed(ItemCategory category)
    {
        m_updater.Flush();
        const auto files = ReadListFiles([this](const std::string& name, std::size_t limit) {
            return ReadFilePrefix(m_root / "data" / name, limit);
        });
        const auto& paths = files[CategoryIndex(category)].paths;
        return {paths.begin(), paths.end()};
    }

    // The state the store holds for each item, in the order of adding.
    std::vector<ItemState> StoredStates()
    {
        std::vector<ItemState> states;
        for (const StoredItem& item : m_database.LoadItems())
            states.push_back(item.state);
        return states;
    }

    TempFolder m_root;
    ItemDatabase m_database{m_root / "store.db"};
    ListFileWriter m_writer{m_root / "data"};
    ListFileUpdater m_updater{m_writer};
    FakeEnforcement m_enforcement;
    ItemRegistry m_registry{m_database, m_updater, m_enforcement};
};
