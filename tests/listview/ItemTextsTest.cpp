/*
 * Checks the texts that list rows show: file sizes, disk spaces, drive type and state names, and
 * modified times in a chosen local time zone. Each table pairs an input with the exact string
 * expected, with cases on both sides of each unit boundary.
 */
#include "listview/ItemTexts.h"
#include "platform/FolderEntries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

TEST(ItemTexts, FileSizesUseDecimalUnitsAndTheWholeSize)
{
    struct Case {
        std::uint64_t size;
        const char* text;
    };
    // Decimal units with the count cut down, not rounded: 999999 is 999 KB. GB is the largest
    // unit, so 10^12 shows as 1000 GB, and sizes past 32 bits such as 4294967296 keep their whole
    // value.
    for (const Case& c : {Case{0, "0 Bytes"}, Case{999, "999 Bytes"}, Case{1000, "1 KB"}, Case{999999, "999 KB"},
                          Case{1000000, "1 MB"}, Case{999999999, "999 MB"}, Case{1000000000, "1 GB"},
                          Case{2147483647, "2 GB"}, Case{2147483648ull, "2 GB"}, Case{4294967296ull, "4 GB"},
                          Case{5000000000ull, "5 GB"}, Case{1000000000000ull, "1000 GB"},
                          Case{18446744073709551615ull, "18446744073 GB"}})
        EXPECT_EQ(FileSizeText(c.size), c.text) << c.size;
}

TEST(ItemTexts, SpacesUseBinaryUnitsWithHundredthsOfAGigabyte)
{
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // A unit changes only once the count passes 1024 of the smaller one: 1049599 is 1024.99 KB and
    // shows 1024KB, while 1049600 is 1025 KB and so 1MB. Gigabytes keep two decimals, cut down:
    // 1073741824 + 10737418 is just under 1.01GB and shows 1.00GB.
    for (const Case& c : {Case{0, "0Bytes"}, Case{1024, "1024Bytes"}, Case{1025, "1KB"}, Case{1048576, "1024KB"},
                          Case{1049599, "1024KB"}, Case{1049600, "1MB"}, Case{1073741824, "1024MB"},
                          Case{1074790399, "1024MB"}, Case{1074790400, "1.00GB"}, Case{4294967296ull, "4.00GB"},
                          Case{21474836480ull, "20.00GB"}, Case{22011707392ull, "20.50GB"},
                          Case{22011707391ull, "20.49GB"}, Case{1073741824ull * 3 / 2, "1.50GB"},
                          Case{1073741824ull + 10737418, "1.00GB"}, Case{1073741824ull + 10737419, "1.01GB"},
                          Case{1099511627776ull, "1024.00GB"},
                          Case{18446744073709551615ull, "17179869183.99GB"}})
        EXPECT_EQ(SpaceText(c.bytes), c.text) << c.bytes;
}

TEST(ItemTexts, DriveTypesStatesAndTheirNames)
{
    const char* const names[] = {"Unknown", "No root dir", "Removable", "Fixed", "Remote", "CDRom", "RamDisk"};
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ(DriveTypeText(type), names[type]);
    for (int outside : {-1, 7, 100})
        EXPECT_EQ(DriveTypeText(outside), "") << outside;
    EXPECT_EQ(StateText(0), "Protected");
    // Any state other than 0, negative ones included, reads as paused.
    for (int paused : {1, 2, -1})
        EXPECT_EQ(StateText(paused), "Pause") << paused;
}

// Sets the local time zone for one scope.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        // Keeps any TZ already set so the destructor can put it back; tzset makes the C library
        // read the new value.
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset, so the destructor unsets it instead of setting it.
    std::optional<std::string> m_old;
};

TEST(ItemTexts, ModifiedTimesAreLocalMinutes)
{
    struct Case {
        const char* zone;
        std::int64_t seconds;
        const char* text;
    };
    // Seconds are dropped, not rounded, so 1028471459 is still 14:30; the CET rule adds summer
    // time in August.
    for (const Case& c : {Case{"UTC0", 1028471400, "2002-08-04 14:30"}, Case{"UTC0", 1028471459, "2002-08-04 14:30"},
                          Case{"CET-1CEST,M3.5.0,M10.5.0/3", 1028471400, "2002-08-04 16:30"},
                          Case{"EST5", 0, "1969-12-31 19:00"}, Case{"UTC0", 4102444800, "2100-01-01 00:00"}}) {
        TimeZone zone(c.zone);
        EXPECT_EQ(ModifiedTimeText(c.seconds), c.text) << c.zone << " " << c.seconds;
    }
    // The unknown time gives an empty cell.
    EXPECT_EQ(ModifiedTimeText(kUnknownTime), "");
}

} // namespace
