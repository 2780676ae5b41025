// Feeds arbitrary control codes and input buffers to the daemon's request
// handler, backed by a real store and list files in a temporary folder, and
// to the record parsers directly. The password is known to the harness, so
// inputs that find it reach the code that changes items too.
#include "daemon/DataFolder.h"
#include "daemon/DatabaseJournal.h"
#include "daemon/ItemDatabase.h"
#include "daemon/ItemRegistry.h"
#include "daemon/ListFileUpdater.h"
#include "daemon/ListFileWriter.h"
#include "daemon/Log.h"
#include "daemon/PasswordVault.h"
#include "daemon/RecordParser.h"
#include "daemon/RequestHandler.h"
#include "daemon/enforce/ItemEnforcer.h"
#include "protocol/ControlCodes.h"
#include "protocol/DeviceFrames.h"
#include "protocol/PasswordTransform.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <memory>
#include <string>

namespace {

constexpr std::array<std::uint32_t, 11> kCodes = {
    IOCTL_GET_STATE, IOCTL_INIT_LIST,      IOCTL_SET_STARTUP_LINK, IOCTL_CHANGE_PASSWORD,
    IOCTL_ADD_ITEM,  IOCTL_REMOVE_ITEM,    IOCTL_PAUSE_ALL,        IOCTL_CHECK_PASSWORD,
    IOCTL_SET_ITEM_STATE, IOCTL_RESUME_ALL, IOCTL_EXIT,
};

// The daemon's parts, wired as the daemon wires them.
struct Harness {
    explicit Harness(const std::filesystem::path& data)
        : folder(data), database((folder.Prepare(), folder.DatabaseFile())), journal(database),
          enforcer(journal, {folder.Path().string()}), writer(folder.Path()), updater(writer),
          registry(database, updater, enforcer), vault(PasswordVault::HashScrambled(Password())),
          handler(registry, vault, database)
    {
    }

    static std::string Password() { return ScramblePassword("a"); }

    // A changed password would make every later check a slow one.
    void RestorePassword()
    {
        std::string hash = PasswordVault::HashScrambled(Password());
        database.SetPasswordHash(hash);
        vault.Replace(std::move(hash));
        vault.Accept(Password());
    }

    DataFolder folder;
    ItemDatabase database;
    DatabaseJournal journal;
    ItemEnforcer enforcer;
    ListFileWriter writer;
    ListFileUpdater updater;
    ItemRegistry registry;
    PasswordVault vault;
    RequestHandler handler;
};

Harness* g_harness = nullptr;
std::filesystem::path g_sandbox;

void RemoveSandbox()
{
    std::error_code error;
    std::filesystem::remove_all(g_sandbox, error);
}

std::filesystem::path MakeSandbox()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    const std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "sysroot/etc/ostrel/dosdevices");
    std::filesystem::create_directories(root / "c/Data");
    std::ofstream(root / "c/a.txt") << "a";
    std::ofstream(root / "c/Data/b,c.txt") << "b";
    std::filesystem::create_symlink(root / "c", root / "sysroot/etc/ostrel/dosdevices/c:");
    ::setenv("OSTREL_SYSROOT", (root / "sysroot").c_str(), 1);
    return root;
}

// The harness must never leave an immutable flag or a permission mark behind
// should it crash, so it gives up the powers to set them: every enforcement
// then fails with its reason, and adds are refused as they are on a machine
// where the daemon cannot protect.
void DropEnforcementPowers()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) != 0)
        std::abort();
    for (const int power : {CAP_LINUX_IMMUTABLE, CAP_SYS_ADMIN}) {
        caps[power / 32].effective &= ~(1u << (power % 32));
        caps[power / 32].permitted &= ~(1u << (power % 32));
    }
    if (::syscall(SYS_capset, &header, caps) != 0)
        std::abort();
}

// Every split must put the record back together exactly.
void CheckSplits(std::string_view text, const std::optional<ItemRecord>& record)
{
    if (!record)
        return;
    for (const auto& split : record->splits) {
        const std::string joined = std::string(split.path) + "," + std::string(split.password) + ",";
        if (text.substr(0, joined.size()) != joined || split.password.size() > 29 || split.path.size() > 259)
            __builtin_trap();
    }
}

void FuzzParsers(std::span<const std::uint8_t> input)
{
    const auto text = InputText(input);
    if (!text)
        return;
    CheckSplits(*text, ParseItemRecord(*text));
    CheckSplits(*text, ParseStateRecord(*text));
    for (const auto& split : ParsePasswordChange(*text)) {
        if (split.current.empty() || split.replacement.empty() || split.current.size() > 29 ||
            split.replacement.size() > 29)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (sodium_init() < 0)
        std::abort();
    SetLogDescriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    DropEnforcementPowers();
    g_sandbox = MakeSandbox();
    std::atexit(RemoveSandbox);
    g_harness = new Harness(g_sandbox / "data");
    g_harness->registry.Start();
    g_harness->vault.Accept(Harness::Password());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks a known code, or above them takes the next four
    // bytes as any code at all.
    std::uint32_t code = kCodes[data[0] % kCodes.size()];
    std::size_t offset = 1;
    if (data[0] >= 0xF0 && size >= 5) {
        code = ReadU32(data + 1);
        offset = 5;
    }
    const std::span<const std::uint8_t> input(data + offset, std::min<std::size_t>(size - offset, kMaxRequestInput));
    FuzzParsers(input);
    const Answer answer = g_harness->handler.Handle(code, input, Peer{1000, 1});
    if (answer.result > 1 || (code == IOCTL_GET_STATE ? answer.output.size() != 4 : !answer.output.empty()))
        __builtin_trap();
    if (code == IOCTL_CHANGE_PASSWORD && answer.result != 0)
        g_harness->RestorePassword();
    return 0;
}
