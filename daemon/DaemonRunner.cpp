/*
 * Runs the daemon in the foreground. RunDaemon blocks the stop signals for every thread and turns
 * an escaping exception into exit status 1. Serve takes the locks, builds the store, enforcement,
 * registry and request server in that order, runs the server on its own thread, and reports
 * readiness and health to the service manager. The main thread then sleeps in sigwait until a stop
 * signal arrives, or until a failing server thread sends SIGTERM to its own process. Shutdown
 * stops the server, joins its thread, stops the watchdog and rethrows any server failure so that
 * RunDaemon logs it.
 */
#include "daemon/DaemonRunner.h"

#include "daemon/DatabaseJournal.h"
#include "daemon/DenialLog.h"
#include "daemon/ExclusiveLock.h"
#include "daemon/GuardedPaths.h"
#include "daemon/HeartbeatWatch.h"
#include "daemon/FailureThrottle.h"
#include "daemon/ItemDatabase.h"
#include "daemon/ItemRegistry.h"
#include "daemon/ListFileUpdater.h"
#include "daemon/ListFileWriter.h"
#include "daemon/Log.h"
#include "daemon/PasswordVault.h"
#include "daemon/RequestHandler.h"
#include "daemon/Server.h"
#include "daemon/ServiceNotifier.h"
#include "daemon/TamperLog.h"
#include "daemon/enforce/ItemEnforcer.h"
#include "platform/DevicePath.h"

#include <csignal>
#include <exception>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The signals that stop the daemon, blocked in every thread and taken by
// sigwait in the main one.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    return signals;
}

int WaitForStopSignal()
{
    const sigset_t signals = StopSignals();
    int signal = 0;
    // sigwait returns an error number, not the signal; a nonzero result is retried, so only a real
    // stop signal ends the wait.
    while (sigwait(&signals, &signal) != 0) {
    }
    return signal;
}

// Enforcement keeps a descriptor open for each change waiting for its
// journal entry (thousands per batch): the soft limit goes up to the hard one.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    // Best effort: a failing getrlimit or setrlimit leaves the limit as it was, and the daemon
    // starts anyway.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Returns false only when another process holds the lock; a lock file that cannot be opened throws
// through to RunDaemon.
bool TakeLock(ExclusiveLock& lock, const std::filesystem::path& file, const std::string& what)
{
    if (lock.TryAcquire(file))
        return true;
    LogLine("another ostreld already serves " + what + "; this one does not start");
    return false;
}

// The daemon is well while its loops beat; the first withheld ping of a
// stall is logged, with the loops that hang.
ServiceNotifier::HealthCheck WatchdogCheck(HeartbeatWatch& heartbeats)
{
    // reported lives in the lambda and persists between calls: a stall is logged once, and the
    // next healthy check clears the flag so that a later stall is logged again. heartbeats is held
    // by reference and must outlive the notifier's watchdog.
    return [&heartbeats, reported = false]() mutable {
        const std::vector<std::string> stalled = heartbeats.Stalled();
        if (stalled.empty()) {
            reported = false;
            return true;
        }
        if (!reported) {
            std::string names;
            for (const std::string& name : stalled)
                names += (names.empty() ? "" : ", ") + name;
            LogLine("watchdog not pinged: no sign of life from " + names);
            reported = true;
        }
        return false;
    };
}

int Serve(const DataFolder& folder)
{
    folder.Prepare();
    RaiseDescriptorLimit();
    const std::filesystem::path socketPath = DeviceSocketPath();
    // The socket folder is created before the umask below is set, so it gets the umask the process
    // started with.
    std::filesystem::create_directories(socketPath.parent_path());
    // Every file made from here on is the daemon's alone, unless its mode is
    // set explicitly (list files, socket).
    ::umask(077);
    // The folder lock comes before the store is opened, so a second daemon on the same folder
    // stops before it touches the database.
    ExclusiveLock folderLock;
    if (!TakeLock(folderLock, folder.LockFile(), folder.Path().string()))
        return 1;
    ItemDatabase database(folder.DatabaseFile());
    auto hash = database.PasswordHash();
    // Without a stored password hash the daemon refuses to serve, and the log line names the
    // command that sets one.
    if (!hash) {
        LogLine("no password is set for " + folder.Path().string() + "; set one with: ostreld passwd --data " +
                folder.Path().string());
        return 1;
    }
    ExclusiveLock socketLock;
    // The socket has its own lock file beside it, so two daemons with different data folders still
    // cannot serve the same socket.
    if (!TakeLock(socketLock, socketPath.string() + ".lock", socketPath.string()))
        return 1;

    PasswordVault vault(std::move(*hash));
    ListFileWriter listWriter(folder.Path());
    ListFileUpdater listUpdater(listWriter);
    DatabaseJournal journal(database);
    DenialStore denialStore(database);
    DenialLog denials(&denialStore);
    TamperStore tamperStore(database);
    TamperLog tampering(&tamperStore);
    // GuardedPaths keeps items away from the data folder, the socket folder and the daemon's own
    // install; the callback hands each denied open to the denial log.
    ItemEnforcer enforcer(journal, GuardedPaths(folder.Path(), socketPath.parent_path(), OwnBinary()),
                          [&denials](const DeniedOpen& denial) { denials.Report(denial); });
    // A missing tamper guard is only logged, and the daemon goes on serving without it.
    if (auto missing = enforcer.GuardTampering([&tampering](const TamperEvent& event) { tampering.Report(event); }))
        LogLine("write protection is not guarded against tampering: " + *missing);
    ItemRegistry registry(database, listUpdater, enforcer);
    RequestHandler handler(registry, vault, database);
    handler.UseDenials(denialStore);
    handler.UseTampering(tamperStore);
    FailureThrottle throttle;
    Server server(socketPath, handler, throttle);
    server.Listen();
    LogLine("started: data " + folder.Path().string() + ", socket " + socketPath.string());

    std::exception_ptr serverError;
    // An exception leaving a std::thread function would call std::terminate, so it is caught and
    // kept; SIGTERM then wakes the main thread's sigwait, and shutdown runs the normal way.
    std::thread serverThread([&] {
        try {
            server.Run();
        } catch (...) {
            serverError = std::current_exception();
            ::kill(::getpid(), SIGTERM);
        }
    });
    // Declared before the notifier, whose watchdog thread reads it.
    HeartbeatWatch heartbeats;
    heartbeats.Watch("the request server", server.AcceptHeartbeat());
    // The fanotify reader is watched only when the enforcer has one; otherwise the request server
    // alone decides health.
    if (const Heartbeat* reader = enforcer.ReaderHeartbeat())
        heartbeats.Watch("the fanotify reader", *reader);
    ServiceNotifier notifier;
    try {
        // If the registry cannot start, the server is stopped and its thread joined before
        // rethrowing, because a joinable std::thread destroyed during unwinding calls
        // std::terminate.
        registry.Start();
    } catch (...) {
        server.Stop();
        serverThread.join();
        throw;
    }
    // READY=1 goes out only after registry.Start has returned, and the watchdog starts only after
    // that.
    notifier.Notify("READY=1");
    notifier.StartWatchdog(WatchdogCheck(heartbeats));

    // The server is stopped and its thread joined before the watchdog stops. A server error is
    // rethrown only after both, so no thread still uses the locals that unwinding destroys.
    const int signal = WaitForStopSignal();
    notifier.Notify("STOPPING=1");
    LogLine("stopping on signal " + std::to_string(signal));
    server.Stop();
    serverThread.join();
    notifier.StopWatchdog();
    // The rethrown error reaches RunDaemon, which logs it and returns 1, so "stopped" and status 0
    // are skipped.
    if (serverError)
        std::rethrow_exception(serverError);
    LogLine("stopped");
    return 0;
}

} // namespace

int RunDaemon(const DataFolder& folder)
{
    // Blocking here, before Serve starts any thread, lets every later thread inherit the mask, so
    // a stop signal stays pending for sigwait in the main thread and is not delivered to some
    // other thread.
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // With SIGPIPE ignored, a write to a peer that closed its socket fails with an error instead
    // of killing the daemon.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        // Errors before serving, such as a folder that cannot be made or a lock file that cannot
        // be opened, end here as "cannot run" with status 1.
        return Serve(folder);
    } catch (const std::exception& error) {
        LogLine(std::string("cannot run: ") + error.what());
        return 1;
    }
}
