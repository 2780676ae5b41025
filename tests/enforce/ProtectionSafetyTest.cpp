/*
 * Table-driven tests of ProtectionSafety::Refusal against a fixed list of guarded paths. A path is
 * refused when it is the root, is not absolute or not in normal form, contains a guarded path, or
 * lies inside one. It is allowed otherwise, even when it shares a prefix of letters with a guarded
 * path. Separate tests pin down how Normalize handles slashes and rejects relative paths and "..",
 * how IsWithin compares whole components, that a relative guarded entry refuses everything, and
 * the wording of reasons.
 */
#include "daemon/enforce/ProtectionSafety.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Absolute, normal paths, some side by side under one folder, so containment is tested at several
// depths.
const std::vector<std::string> kGuarded = {
    "/var/lib/ostrel", "/run/ostrel", "/usr/sbin/ostreld", "/opt/winostrel/bin", "/opt/winostrel/data",
    "/opt/winostrel/skins",
};

struct SafetyCase {
    const char* path;
    bool allowed;
};

class ProtectionSafetyCases : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(ProtectionSafetyCases, DecidesAsExpected)
{
    const SafetyCase& safety = GetParam();
    const auto refusal = ProtectionSafety::Refusal(safety.path, kGuarded);
    // A case is allowed exactly when Refusal gives no reason; on failure the reason, or "allowed",
    // is printed.
    EXPECT_EQ(!refusal.has_value(), safety.allowed) << safety.path << ": " << refusal.value_or("allowed");
}

INSTANTIATE_TEST_SUITE_P(Paths, ProtectionSafetyCases,
                         ::testing::Values(
                             // The root itself, however it is spelled (a drive root as a folder gives "//").
                             SafetyCase{"/", false}, SafetyCase{"//", false}, SafetyCase{"///", false},
                             // Folders that contain a guarded path.
                             SafetyCase{"/var", false}, SafetyCase{"/var/lib", false}, SafetyCase{"/usr/sbin/", false},
                             SafetyCase{"/opt", false}, SafetyCase{"/opt/winostrel", false}, SafetyCase{"/run", false},
                             // Guarded paths and what lies inside them.
                             SafetyCase{"/var/lib/ostrel", false}, SafetyCase{"/var/lib/ostrel/store.db", false},
                             SafetyCase{"/usr/sbin/ostreld", false}, SafetyCase{"/opt/winostrel/skins/base/", false},
                             SafetyCase{"/run/ostrel//Ostrel.vxd", false},
                             // Not absolute, or not in normal form.
                             SafetyCase{"", false}, SafetyCase{"home/user", false}, SafetyCase{"/home/../var", false},
                             SafetyCase{"/home/./user", false},
                             // Neighbours that only share a prefix of letters, and ordinary folders.
                             SafetyCase{"/var/lib/ostrel2", true}, SafetyCase{"/usr/sbin/ostreld.old", true},
                             SafetyCase{"/opt/winostrel/binaries", true}, SafetyCase{"/home/user/report.doc", true},
                             SafetyCase{"/srv/data/", true}, SafetyCase{"/var/tmp", true}));

TEST(ProtectionSafety, NormalizesSlashes)
{
    // Repeated and trailing slashes collapse, with "//" becoming "/"; a relative path or a ".."
    // component gives no value.
    EXPECT_EQ(ProtectionSafety::Normalize("//"), "/");
    EXPECT_EQ(ProtectionSafety::Normalize("/a//b/"), "/a/b");
    EXPECT_EQ(ProtectionSafety::Normalize("/a/b"), "/a/b");
    EXPECT_FALSE(ProtectionSafety::Normalize("a/b"));
    EXPECT_FALSE(ProtectionSafety::Normalize("/a/../b"));
}

TEST(ProtectionSafety, ComparesWholeComponents)
{
    // IsWithin(path, base) holds for base itself and anything below it, with "/" containing
    // everything; "/ab" is not within "/a" despite the shared letters.
    EXPECT_TRUE(ProtectionSafety::IsWithin("/a/b", "/a"));
    EXPECT_TRUE(ProtectionSafety::IsWithin("/a", "/a"));
    EXPECT_TRUE(ProtectionSafety::IsWithin("/a", "/"));
    EXPECT_FALSE(ProtectionSafety::IsWithin("/ab", "/a"));
    EXPECT_FALSE(ProtectionSafety::IsWithin("/a", "/a/b"));
}

TEST(ProtectionSafety, RefusesEverythingWhenAGuardedPathIsNotAbsolute)
{
    const std::vector<std::string> guarded = {"relative/data"};
    // A relative guarded entry cannot be compared with absolute paths, so every candidate is
    // refused.
    EXPECT_TRUE(ProtectionSafety::Refusal("/home/user", guarded).has_value());
}

TEST(ProtectionSafety, NamesTheReason)
{
    // A folder above a guarded path is refused with "contains <guarded>", a path inside one with
    // "inside <guarded>"; value_or("") turns a missing refusal into a failed find.
    EXPECT_NE(ProtectionSafety::Refusal("/var", kGuarded).value_or("").find("contains /var/lib/ostrel"), std::string::npos);
    EXPECT_NE(ProtectionSafety::Refusal("/run/ostrel/x", kGuarded).value_or("").find("inside /run/ostrel"),
              std::string::npos);
}

} // namespace
