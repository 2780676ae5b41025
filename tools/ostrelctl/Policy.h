#pragma once

#include "ItemTable.h"
#include "ItemTarget.h"

#include <string>
#include <string_view>
#include <vector>

// A policy file: one item a line, "PROTECTION [STATE] PATH", where
// PROTECTION is write or full, STATE is protected (the default) or paused,
// and PATH, the rest of the line, is a host or Windows-form path. Blank lines
// and lines starting with # are skipped.
//
//   write /srv/www/
//   full paused C:\SECRETS\REPORT.DOC
//   write D
struct PolicyEntry {
    int line = 0;
    bool full = false;
    ItemState state = Protected;
    std::string path;
};

struct ParsedPolicy {
    std::vector<PolicyEntry> entries;
    std::string error; // "line N: ..." for the first wrong line
};

ParsedPolicy ParsePolicy(std::string_view text);

enum class PolicyAction { Add, Remove, Pause, Resume };

struct PolicyChange {
    PolicyAction action = PolicyAction::Add;
    ItemCategory category = NoCategory;
    std::string path;
};

struct PolicyPlan {
    std::vector<PolicyChange> changes;
    std::vector<std::string> errors; // entries that name nothing this machine has
};

// The changes that make the daemon's items equal to the policy: what is
// missing is added (and paused when the policy says so), a listed item takes
// the policy's state, and with prune every item the policy does not name is
// removed. Removals come first, so that the adds never meet an old item.
PolicyPlan PlanPolicy(const std::vector<PolicyEntry>& entries, const ItemTable& table, const DriveMap& drives,
                      bool prune);

std::string ActionVerb(PolicyAction action);
