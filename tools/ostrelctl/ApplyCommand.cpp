/*
 * Carries out the apply subcommand. It reads a policy from a file or standard input, parses it,
 * unlocks the daemon with the password and plans changes against the daemon's current item table.
 * The planned changes are then sent one by one, or only printed under --dry-run. Each refusal is
 * recorded in Outcomes, so the remaining changes still run.
 */
#include "ApplyCommand.h"

#include "CtlFailure.h"
#include "ItemTable.h"
#include "Policy.h"
#include "protocol/ControlCodes.h"
#include "protocol/ItemRecords.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

std::string ReadPolicyText(const std::string& name)
{
    std::ostringstream text;
    // "-" means standard input, which is read to its end.
    if (name == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream file(name, std::ios::binary);
    if (!file)
        throw CtlFailure(kExitUsage, "cannot read the policy file " + name);
    text << file.rdbuf();
    return text.str();
}

bool Carry(CtlContext& context, const PolicyChange& change)
{
    // Every record carries the scrambled password kept by UnlockWithPassword, so Carry must run
    // after the unlock.
    const std::string& password = context.link.Scrambled();
    switch (change.action) {
    case PolicyAction::Add:
        return context.link.Send(IOCTL_ADD_ITEM, FormatAddRecord(change.path, password, change.category));
    case PolicyAction::Remove:
        return context.link.Send(IOCTL_REMOVE_ITEM, FormatRemoveRecord(change.path, password, change.category));
    case PolicyAction::Pause:
        // Pause and resume share one control code and differ only in the state written into the
        // record.
        return context.link.Send(IOCTL_SET_ITEM_STATE,
                                 FormatStateRecord(change.path, password, change.category, Paused));
    case PolicyAction::Resume:
        return context.link.Send(IOCTL_SET_ITEM_STATE,
                                 FormatStateRecord(change.path, password, change.category, Protected));
    }
    return false;
}

std::string Describe(CtlContext& context, const PolicyChange& change)
{
    // The host path is appended in brackets only when it is known and differs from the path as
    // written.
    std::string text = ActionVerb(change.action) + " " + CategoryName(change.category) + " " + change.path;
    const std::string host = HostPathOf(context.drives, change.category, change.path);
    if (!host.empty() && host != change.path)
        text += " (" + host + ")";
    return text;
}

} // namespace

int RunApply(CtlContext& context)
{
    const std::string& name = context.arguments.operands.front();
    // Standard input cannot hold both the policy and the password, so a policy read from "-" needs
    // the password from a file.
    if (name == "-" && context.arguments.passwordFile.empty())
        throw CtlFailure(kExitUsage, "a policy on standard input needs --password-file");
    const ParsedPolicy policy = ParsePolicy(ReadPolicyText(name));
    if (!policy.error.empty())
        throw CtlFailure(kExitUsage, name + ": " + policy.error);

    // The item table is read only after unlocking, because ItemStates sends the scrambled
    // password.
    UnlockWithPassword(context);
    const ItemTable table(context.link.ItemStates());
    const PolicyPlan plan = PlanPolicy(policy.entries, table, context.drives, context.arguments.prune);
    if (!plan.errors.empty()) {
        // A policy read only in part could prune what its unread lines name.
        for (const std::string& error : plan.errors)
            context.err << "ostrelctl: " << name << ": " << error << '\n';
        throw CtlFailure(kExitRefused, name + ": not applied; nothing was changed");
    }
    if (plan.changes.empty()) {
        context.out << "no changes\n";
        return kExitDone;
    }
    Outcomes outcomes(context.err);
    for (const PolicyChange& change : plan.changes) {
        const std::string what = Describe(context, change);
        if (context.arguments.dryRun)
            context.out << "would " << what << '\n';
        else if (Carry(context, change))
            context.out << what << '\n';
        else
            outcomes.Fail(kExitRefused, what + ": ostreld refused; its log (journalctl -u ostreld) tells why");
    }
    return outcomes.Status();
}
