/*
 * Turns a policy file's text into entries and then into add, remove, pause and resume changes
 * measured against the daemon's current item table. ParsePolicy stops at the first bad line, while
 * PlanPolicy records one error per entry that cannot be resolved and goes on planning the rest. A
 * set of keys made from category and upper-cased path holds every item the policy names; it drops
 * duplicates and, with prune, picks the items to remove.
 */
#include "Policy.h"

#include "CtlFailure.h"
#include "protocol/AsciiCase.h"

#include <set>

namespace {

// Carriage return counts as blank, so a CRLF policy parses like an LF one.
constexpr std::string_view kBlanks = " \t\r";

std::string_view Trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Cuts the first word off the text.
std::string_view TakeWord(std::string_view& text)
{
    const std::size_t end = text.find_first_of(kBlanks);
    const std::string_view word = text.substr(0, end);
    // Only the first word is cut, so a path keeps its inner spaces; the rest is trimmed so the
    // next word starts at once.
    text = end == std::string_view::npos ? std::string_view{} : Trimmed(text.substr(end));
    return word;
}

std::string LineError(int line, const std::string& message)
{
    return "line " + std::to_string(line) + ": " + message;
}

std::string Key(ItemCategory category, std::string_view path)
{
    // The category's decimal number followed by the upper-cased path, so paths that differ only in
    // ASCII case give one key.
    return std::to_string(category) + ToAsciiUpper(path);
}

// The listed item an entry names, if any.
const ItemStateEntry* FindListed(const PolicyEntry& entry, const ItemTable& table, const DriveMap& drives)
{
    // For a path gone from disk ResolveListed may give both a file and a folder form; the first
    // form and category the table holds wins, and only the protection the entry names is searched.
    for (const ItemTarget& target : ResolveListed(drives, entry.path)) {
        for (ItemCategory category : CategoriesOf(target.kind, !entry.full, entry.full)) {
            if (const ItemStateEntry* item = table.Find(category, target.path))
                return item;
        }
    }
    return nullptr;
}

void PlanEntry(const PolicyEntry& entry, const ItemTable& table, const DriveMap& drives, PolicyPlan& plan,
               std::set<std::string>& named)
{
    if (const ItemStateEntry* item = FindListed(entry, table, drives)) {
        named.insert(Key(item->category, item->path));
        // A change is due when the item's current pausedness differs from the wanted one: a
        // Protected item under a paused entry gives false != true, so Pause; any state other than
        // Protected under a protected entry gives true != false, so Resume.
        if ((item->state != Protected) != (entry.state == Paused))
            plan.changes.push_back({entry.state == Paused ? PolicyAction::Pause : PolicyAction::Resume,
                                    item->category, item->path});
        return;
    }
    // Not listed, so the object must exist now; ResolveExisting throws CtlFailure otherwise, which
    // PlanPolicy turns into a line error.
    const ItemTarget target = ResolveExisting(drives, entry.path);
    // Exactly one of write and full is asked, so the first category is the one the entry means.
    const ItemCategory category = CategoriesOf(target.kind, !entry.full, entry.full).front();
    if (!named.insert(Key(category, target.path)).second)
        return; // the same item twice in the policy
    plan.changes.push_back({PolicyAction::Add, category, target.path});
    // A paused entry yields an add followed by a pause of the same item, in that order.
    if (entry.state == Paused)
        plan.changes.push_back({PolicyAction::Pause, category, target.path});
}

} // namespace

ParsedPolicy ParsePolicy(std::string_view text)
{
    ParsedPolicy parsed;
    int line = 0;
    // Blank and comment lines are counted too, so line numbers match the file.
    while (!text.empty()) {
        ++line;
        const std::size_t end = text.find('\n');
        std::string_view rest = Trimmed(text.substr(0, end));
        // Text after the last newline is still a line; a final newline leaves the text empty and
        // adds no line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (rest.empty() || rest.front() == '#')
            continue;
        PolicyEntry entry;
        entry.line = line;
        const std::string_view protection = TakeWord(rest);
        // The error comes back with no entries, so a file with any bad line yields nothing to
        // apply.
        if (protection != "write" && protection != "full")
            return {{}, LineError(line, "starts with \"" + std::string(protection) + "\", not write or full")};
        entry.full = protection == "full";
        // The state word is optional and read from a copy: in "write /a b" the word "/a" is no
        // state, so the path stays "/a b"; "write paused" alone fails as naming no path.
        std::string_view after = rest;
        const std::string_view state = TakeWord(after);
        if (state == "paused" || state == "protected") {
            entry.state = state == "paused" ? Paused : Protected;
            rest = after;
        }
        if (rest.empty())
            return {{}, LineError(line, "names no path")};
        entry.path = std::string(rest);
        parsed.entries.push_back(std::move(entry));
    }
    return parsed;
}

PolicyPlan PlanPolicy(const std::vector<PolicyEntry>& entries, const ItemTable& table, const DriveMap& drives,
                      bool prune)
{
    PolicyPlan plan;
    std::set<std::string> named;
    for (const PolicyEntry& entry : entries) {
        // Failures are collected rather than stopping the loop, so one report lists every
        // unresolvable line.
        try {
            PlanEntry(entry, table, drives, plan, named);
        } catch (const CtlFailure& failure) {
            plan.errors.push_back(LineError(entry.line, failure.what()));
        }
    }
    if (!prune)
        return plan;
    std::vector<PolicyChange> removals;
    // The keys include those of listed items PlanEntry found, so only items the policy leaves
    // unnamed are removed.
    for (const ItemStateEntry& item : table.Items()) {
        if (!named.contains(Key(item.category, item.path)))
            removals.push_back({PolicyAction::Remove, item.category, item.path});
    }
    plan.changes.insert(plan.changes.begin(), removals.begin(), removals.end());
    return plan;
}

std::string ActionVerb(PolicyAction action)
{
    switch (action) {
    case PolicyAction::Add:
        return "add";
    case PolicyAction::Remove:
        return "remove";
    case PolicyAction::Pause:
        return "pause";
    case PolicyAction::Resume:
        return "resume";
    }
    return "";
}
