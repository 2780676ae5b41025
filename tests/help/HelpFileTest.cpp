// WinOstrel.chm is a compiled HTML help file holding our pages.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string ReadHelpFile()
{
    std::ifstream file(OSTREL_HELP_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(HelpFileTest, IsACompiledHelpFileWithEveryPageAndTheContents)
{
    const std::string bytes = ReadHelpFile();
    ASSERT_GT(bytes.size(), 4u) << OSTREL_HELP_FILE << " is missing or empty";
    // The signature of an ITSF (compiled HTML help) archive, version 3.
    EXPECT_EQ(bytes.substr(0, 4), "ITSF");
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 3u);

    // The archive's directory names each page with a leading slash.
    std::stringstream pages(OSTREL_HELP_PAGES);
    std::string page;
    int count = 0;
    while (std::getline(pages, page, ',')) {
        EXPECT_NE(bytes.find("/" + page), std::string::npos) << page << " is not in the help file";
        ++count;
    }
    EXPECT_GE(count, 5);
    EXPECT_NE(bytes.find("/toc.hhc"), std::string::npos) << "no table of contents";
}

} // namespace
