/*
 * Builds an install layout in a temporary folder, moves the working directory into its bin/, and
 * moves it back afterwards.
 */
#include "dialogs/WorkingLayout.h"

WorkingLayout::WorkingLayout() : m_previous(std::filesystem::current_path())
{
    std::filesystem::create_directories(Bin());
    std::filesystem::create_directories(Data());
    std::filesystem::create_directories(Skin());
    std::filesystem::current_path(Bin());
}

WorkingLayout::~WorkingLayout()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing if the previous folder is gone.
    std::filesystem::current_path(m_previous, error);
}

void WorkingLayout::CopyDefaultSkin(const std::filesystem::path& from) const
{
    std::filesystem::copy(from, Skin(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}
