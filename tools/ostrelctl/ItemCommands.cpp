/*
 * Implements the item commands: status, list, add, remove, pause and resume, all, passwd, exit and
 * init. Every command except init first calls UnlockWithPassword, which stores the scrambled
 * password on the link and checks it; each record sent afterwards carries Scrambled(). Commands
 * that take paths load the daemon's items into an ItemTable once, then run ForEachOperand, which
 * reports a refusal for one path through Outcomes and goes on with the rest. Only an unreachable
 * daemon ends such a command early. Describe shows each item in Windows form together with its
 * host path.
 */
#include "ItemCommands.h"

#include "CtlFailure.h"
#include "DenialCommands.h"
#include "ItemTable.h"
#include "ItemTarget.h"
#include "TamperLines.h"
#include "protocol/ControlCodes.h"
#include "protocol/ItemRecords.h"
#include "protocol/PasswordTransform.h"

#include <array>

namespace {

constexpr std::string_view kSeeLog = "ostreld's log (journalctl -u ostreld) tells why";

std::string StateWord(ItemState state)
{
    // Any state other than Protected reads as "paused".
    return state == Protected ? "protected" : "paused";
}

// "write-folder C:\DATA\ (/data/)".
std::string Describe(const DriveMap& drives, ItemCategory category, std::string_view path)
{
    std::string text = CategoryName(category) + " " + std::string(path);
    const std::string host = HostPathOf(drives, category, path);
    // The host path is added only when translation succeeds and it differs from the given path.
    if (!host.empty() && host != path)
        text += " (" + host + ")";
    return text;
}

// The listed items a path names in the categories the options allow.
std::vector<ItemStateEntry> ListedItems(CtlContext& context, const ItemTable& table, const std::string& given)
{
    std::vector<ItemStateEntry> found;
    for (const ItemTarget& target : ResolveListed(context.drives, given)) {
        for (ItemCategory category :
             CategoriesOf(target.kind, context.arguments.write, context.arguments.full)) {
            if (const ItemStateEntry* item = table.Find(category, target.path))
                found.push_back(*item);
        }
    }
    if (found.empty())
        throw CtlFailure(kExitRefused, given + ": no such item");
    return found;
}

// Runs one path's work, reporting a refusal and going on with the next;
// a lost daemon ends the command.
template <typename Work>
int ForEachOperand(CtlContext& context, Work work)
{
    Outcomes outcomes(context.err);
    for (const std::string& given : context.arguments.operands) {
        try {
            work(given, outcomes);
        } catch (const CtlFailure& failure) {
            // An unreachable daemon is rethrown so the whole command ends with that status; every
            // other failure only marks this operand.
            if (failure.ExitCode() == kExitUnreachable)
                throw;
            outcomes.Fail(failure.ExitCode(), failure.what());
        }
    }
    return outcomes.Status();
}

void AddOne(CtlContext& context, const ItemTable& table, const std::string& given, Outcomes& outcomes)
{
    const ItemTarget target = ResolveExisting(context.drives, given);
    // With neither --write nor --full, this gives write protection alone; --full alone gives only
    // full, and both flags give both. Each category is reported on its own line, so one failure
    // does not stop the other.
    const bool write = context.arguments.write || !context.arguments.full;
    for (ItemCategory category : CategoriesOf(target.kind, write, context.arguments.full)) {
        const std::string what = Describe(context.drives, category, target.path);
        // The already-listed check uses the table snapshot taken before any operand ran.
        if (table.Find(category, target.path) != nullptr) {
            outcomes.Fail(kExitRefused, what + ": already listed");
        } else if (target.path.size() > kMaxPathLength) {
            // The length is checked here so an overlong path is refused without a round trip to
            // the daemon.
            outcomes.Fail(kExitRefused, what + ": longer than " + std::to_string(kMaxPathLength) + " bytes");
        } else if (!context.link.Send(IOCTL_ADD_ITEM, FormatAddRecord(target.path, context.link.Scrambled(), category))) {
            outcomes.Fail(kExitRefused, what + ": ostreld refused to protect it; " + std::string(kSeeLog));
        } else {
            context.out << "added " << what << '\n';
        }
    }
}

// Item and paused counts, kept per category and in total.
struct Counts {
    std::size_t items = 0;
    std::size_t paused = 0;
};

} // namespace

void Outcomes::Fail(int exitCode, const std::string& message)
{
    m_err << "ostrelctl: " << message << '\n';
    // The first failure's code becomes the status, but a usage code replaces any earlier one:
    // refused then usage gives usage, and usage then refused stays usage.
    if (exitCode == kExitUsage || m_status == 0)
        m_status = exitCode;
}

void UnlockWithPassword(CtlContext& context)
{
    // The password must be set first, since CheckPassword sends the scrambled form.
    context.link.SetPassword(context.passwords.Next("Password"));
    context.link.CheckPassword();
}

namespace {

// The recorded denials that lie in each item, for the items with any.
struct ItemDenials {
    // Points into the items vector passed to CountDenialsPerItem; it is valid only while that
    // vector lives.
    const ItemStateEntry* item;
    std::string host;
    std::size_t count;
};

// Every denial is tested against every item, so a denial inside nested items counts once for each
// of them. Items with no denials are left out.
std::vector<ItemDenials> CountDenialsPerItem(const DriveMap& drives, const std::vector<ItemStateEntry>& items,
                                             const std::vector<DenialEntry>& denials)
{
    std::vector<ItemDenials> counted;
    for (const ItemStateEntry& item : items) {
        ItemDenials entry{&item, HostPathOf(drives, item.category, item.path), 0};
        for (const DenialEntry& denial : denials)
            entry.count += DenialInItem(denial.path, item.category, entry.host) ? 1 : 0;
        if (entry.count > 0)
            counted.push_back(std::move(entry));
    }
    return counted;
}

std::string DenialsJson(const DenialsAnswer& denials, const std::vector<ItemDenials>& perItem)
{
    std::string text = "{\"since_start\":" + std::to_string(denials.deniedSinceStart) +
                       ",\"recorded\":" + std::to_string(denials.stored) + ",\"items\":[";
    for (std::size_t i = 0; i < perItem.size(); ++i) {
        text += (i == 0 ? "{" : ",{") + std::string("\"category\":") + JsonString(CategoryName(perItem[i].item->category)) +
                ",\"path\":" + JsonString(perItem[i].item->path) + ",\"host_path\":" + JsonString(perItem[i].host) +
                ",\"denials\":" + std::to_string(perItem[i].count) + "}";
    }
    return text + "]}";
}

} // namespace

int RunStatus(CtlContext& context)
{
    // The daemon's state is read before unlocking.
    const std::uint32_t state = context.link.State();
    UnlockWithPassword(context);
    std::array<Counts, kCategoryCount> perCategory{};
    Counts total;
    const std::vector<ItemStateEntry> items = context.link.ItemStates();
    const DenialsAnswer denials = context.link.Denials();
    const std::vector<ItemDenials> perItem = CountDenialsPerItem(context.drives, items, denials.entries);
    const TamperingAnswer tampering = context.link.Tampering();
    for (const ItemStateEntry& item : items) {
        // CategoryIndex maps each category onto its slot in perCategory.
        Counts& counts = perCategory[CategoryIndex(item.category)];
        // Any state other than Protected counts as paused, matching StateWord.
        const std::size_t paused = item.state != Protected ? 1 : 0;
        ++counts.items;
        counts.paused += paused;
        ++total.items;
        total.paused += paused;
    }
    if (context.arguments.json) {
        // The whole status is written as a single JSON object on one line.
        context.out << "{\"state\":" << JsonString(StateName(state)) << ",\"state_code\":" << state
                    << ",\"items\":" << total.items << ",\"paused\":" << total.paused << ",\"categories\":{";
        for (std::size_t i = 0; i < kCategoryCount; ++i) {
            context.out << (i == 0 ? "" : ",") << JsonString(CategoryName(CategoryAt(i))) << ":{\"items\":"
                        << perCategory[i].items << ",\"paused\":" << perCategory[i].paused << "}";
        }
        context.out << "},\"denials\":" << DenialsJson(denials, perItem)
                    << ",\"tampering\":" << TamperStatusJson(context.drives, items, tampering) << "}\n";
        return kExitDone;
    }
    context.out << "ostreld: " << StateName(state) << '\n'
                << "items: " << total.items << " (" << total.paused << " paused)\n";
    for (std::size_t i = 0; i < kCategoryCount; ++i) {
        context.out << "  " << CategoryName(CategoryAt(i)) << ": " << perCategory[i].items << " ("
                    << perCategory[i].paused << " paused)\n";
    }
    context.out << "denials: " << denials.deniedSinceStart << " since ostreld started, " << denials.stored
                << " recorded (ostrelctl log lists them)\n";
    for (const ItemDenials& entry : perItem)
        context.out << "  " << (entry.host.empty() ? entry.item->path : entry.host) << ": " << entry.count
                    << " recorded\n";
    context.out << TamperStatusText(context.drives, items, tampering);
    return kExitDone;
}

int RunList(CtlContext& context)
{
    UnlockWithPassword(context);
    const std::vector<ItemStateEntry> items = context.link.ItemStates();
    std::string text;
    // Reserves an estimated 96 bytes per item to limit reallocation.
    text.reserve(items.size() * 96);
    if (context.arguments.json)
        text += "[";
    bool first = true;
    for (const ItemStateEntry& item : items) {
        const std::string host = HostPathOf(context.drives, item.category, item.path);
        if (context.arguments.json) {
            text += first ? "\n" : ",\n";
            text += "{\"category\":" + JsonString(CategoryName(item.category)) +
                    ",\"code\":" + std::to_string(item.category) +
                    ",\"kind\":" + JsonString(KindName(KindOf(item.category))) +
                    ",\"protection\":" + (IsFullCategory(item.category) ? "\"full\"" : "\"write\"") +
                    ",\"state\":" + JsonString(StateWord(item.state)) + ",\"path\":" + JsonString(item.path) +
                    ",\"host_path\":" + JsonString(host) + "}";
        } else {
            // Tab-separated category, state and path, using the host path whenever it exists.
            text += CategoryName(item.category) + "\t" + StateWord(item.state) + "\t" +
                    (host.empty() ? item.path : host) + "\n";
        }
        first = false;
    }
    if (context.arguments.json)
        text += "\n]\n";
    context.out << text;
    return kExitDone;
}

int RunAdd(CtlContext& context)
{
    UnlockWithPassword(context);
    // One snapshot of the items serves every operand of this command.
    const ItemTable table(context.link.ItemStates());
    return ForEachOperand(context, [&](const std::string& given, Outcomes& outcomes) {
        AddOne(context, table, given, outcomes);
    });
}

int RunRemove(CtlContext& context)
{
    UnlockWithPassword(context);
    const ItemTable table(context.link.ItemStates());
    return ForEachOperand(context, [&](const std::string& given, Outcomes& outcomes) {
        for (const ItemStateEntry& item : ListedItems(context, table, given)) {
            const std::string what = Describe(context.drives, item.category, item.path);
            if (context.link.Send(IOCTL_REMOVE_ITEM,
                                  FormatRemoveRecord(item.path, context.link.Scrambled(), item.category)))
                context.out << "removed " << what << '\n';
            else
                outcomes.Fail(kExitRefused, what + ": ostreld refused to remove it; " + std::string(kSeeLog));
        }
    });
}

int RunSetState(CtlContext& context, ItemState state)
{
    UnlockWithPassword(context);
    const ItemTable table(context.link.ItemStates());
    const std::string verb = state == Paused ? "paused" : "resumed";
    return ForEachOperand(context, [&](const std::string& given, Outcomes& outcomes) {
        for (const ItemStateEntry& item : ListedItems(context, table, given)) {
            const std::string what = Describe(context.drives, item.category, item.path);
            // The item is already in the asked state when both sides agree on paused-ness; that
            // prints a note, sends nothing and is not a failure.
            if ((item.state != Protected) == (state == Paused))
                context.out << what << " is already " << StateWord(state) << '\n';
            else if (context.link.Send(IOCTL_SET_ITEM_STATE, FormatStateRecord(item.path, context.link.Scrambled(),
                                                                                item.category, state)))
                context.out << verb << ' ' << what << '\n';
            else
                outcomes.Fail(kExitRefused, what + ": ostreld refused; " + std::string(kSeeLog));
        }
    });
}

int RunAll(CtlContext& context, bool resume)
{
    UnlockWithPassword(context);
    // The request text is just the scrambled password.
    if (!context.link.Send(resume ? IOCTL_RESUME_ALL : IOCTL_PAUSE_ALL, context.link.Scrambled()))
        throw CtlFailure(kExitRefused, "ostreld refused; " + std::string(kSeeLog));
    context.out << (resume ? "every item is protected again\n" : "every item is paused\n");
    return kExitDone;
}

int RunPasswd(CtlContext& context)
{
    UnlockWithPassword(context);
    const std::string replacement = context.passwords.NextConfirmed("New password");
    // An overlong new password only draws a warning; the change still goes ahead.
    if (replacement.size() > kMaxPasswordLength)
        context.err << "ostrelctl: only the first " << kMaxPasswordLength << " bytes of the new password count\n";
    // The buffer carries both the current scrambled password and the scrambled replacement.
    const ChangePasswordBuffer buffer =
        BuildChangePasswordBuffer(context.link.Scrambled(), ScramblePassword(replacement));
    if (!context.link.SendFixed(IOCTL_CHANGE_PASSWORD, buffer))
        throw CtlFailure(kExitRefused, "ostreld refused to change the password; " + std::string(kSeeLog));
    context.out << "password changed\n";
    return kExitDone;
}

int RunExit(CtlContext& context)
{
    UnlockWithPassword(context);
    if (!context.link.Send(IOCTL_EXIT, context.link.Scrambled()))
        throw CtlFailure(kExitRefused, "ostreld could not lift every protection; " + std::string(kSeeLog));
    context.out << "every protection is lifted; ostrelctl init protects the items again\n";
    return kExitDone;
}

int RunInit(CtlContext& context)
{
    context.link.WaitUntilStarted();
    if (!context.link.InitList())
        throw CtlFailure(kExitRefused, "ostreld could not protect every item; " + std::string(kSeeLog));
    context.out << "every item that is not paused is protected\n";
    return kExitDone;
}
