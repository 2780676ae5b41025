#pragma once

#include "CtlContext.h"

// Makes the daemon's items equal to a policy file, printing each change
// ("would ..." with --dry-run) or "no changes".
int RunApply(CtlContext& context);
