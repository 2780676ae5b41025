#pragma once

#include "support/TempFolder.h"

#include <filesystem>

// An install layout in a temporary folder (bin/, data/, skins/base/) with the
// working directory in its bin/, as the program runs; the previous working
// directory comes back on teardown.
class WorkingLayout {
public:
    WorkingLayout();
    WorkingLayout(const WorkingLayout&) = delete;
    WorkingLayout& operator=(const WorkingLayout&) = delete;
    ~WorkingLayout();

    std::filesystem::path Root() const { return m_folder.Path(); }
    std::filesystem::path Bin() const { return m_folder / "bin"; }
    std::filesystem::path Data() const { return m_folder / "data"; }
    std::filesystem::path Skin() const { return m_folder / "skins/base"; }

    // Copies the committed default skin into skins/base/.
    void CopyDefaultSkin(const std::filesystem::path& from) const;

private:
    TempFolder m_folder;
    std::filesystem::path m_previous;
};
