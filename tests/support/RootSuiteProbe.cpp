// A test that always lacks what it needs, run by ctest with and without
// CI=true to show what every root suite's skip turns into.
#include "support/RootSuite.h"

TEST(RootSuiteGuard, MissingPowerProbe)
{
    OSTREL_SKIP_WITHOUT("probe: a power this test never has");
}
