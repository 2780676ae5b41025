/*
 * Builds the ReleaseHost each worker uses and runs the window-side parts of its requests on the
 * user-interface thread. Row reads wait for their result, while opening and warnings are posted
 * without waiting. QPointers let those parts find the list or window gone. The shared WindowLife
 * is ended on destruction so that workers stop sending.
 */
#include "app/ReleaseLauncher.h"

#include "app/QueuedCallOrder.h"
#include "dialogs/MessageBoxes.h"
#include "driver/DriverChannel.h"
#include "listview/CSortListCtrl.h"
#include "platform/PathTranslation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

namespace {

// Runs work on the user-interface thread: at once when already there,
// otherwise queued, and waited for when asked.
void OnUiThread(const std::function<void()>& work, bool wait)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the work never runs, and a row read then yields no row.
    if (app == nullptr)
        return;
    // A blocking queued call from the user-interface thread to itself would never return, so work
    // already there runs directly.
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    // One static token serves every hand-over; it is marked before posting and again after a
    // blocking wait.
    static char order;
    MarkHandOver(&order);
    QMetaObject::invokeMethod(
        app,
        [work] {
            MarkTakeOver(&order);
            work();
            MarkHandOver(&order);
        },
        wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    if (wait)
        MarkTakeOver(&order);
}

} // namespace

void OpenWithDesktop(const std::string& hostPath)
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(hostPath)});
}

ReleaseLauncher::ReleaseLauncher(QWidget& window, CSortListCtrl& list, DriverChannel& channel, ItemListsSource lists,
                                 Sleeper& sleeper)
    : m_pWindow(&window), m_pList(&list), m_channel(channel), m_lists(std::move(lists)), m_sleeper(sleeper),
      m_opener(OpenWithDesktop)
{
}

ReleaseLauncher::~ReleaseLauncher()
{
    End();
}

void ReleaseLauncher::End()
{
    m_life->End();
}

void ReleaseLauncher::StartRelease()
{
    // The worker runs on by itself; nothing waits for it.
    (void)ReleaseWorker(MakeHost(), m_lists, m_life, m_sleeper).Start();
}

ReleaseHost ReleaseLauncher::MakeHost() const
{
    ReleaseHost host;
    DriverChannel* channel = &m_channel;
    host.send = [channel](std::uint32_t code, std::string_view text) { return channel->Send(code, text); };

    host.readSelectedRow = [list = m_pList]() {
        std::optional<SelectedRow> row;
        // Waiting is required here because the queued work writes into row, a local of this call.
        OnUiThread(
            [&row, list] {
                const int selected = list ? list->SelectedRow() : -1;
                // Columns 0 and 4 supply the item path and its State text.
                if (selected >= 0)
                    row = SelectedRow{list->Model().Text(selected, 0).toStdString(),
                                      list->Model().Text(selected, 4).toStdString()};
            },
            true);
        return row;
    };

    // The opener is copied when the host is built, so a later SetOpener does not change this host.
    host.open = [opener = m_opener](const std::string& windowsPath) {
        const TranslatedPath translated = ToHostPath(DriveMap::Load(), windowsPath);
        // A path with no host form opens nothing and shows no message.
        if (translated.Ok())
            OnUiThread([opener, path = translated.path] { opener(path); }, false);
    };

    host.onRestoreFailed = [window = m_pWindow](const std::string& path) {
        OnUiThread(
            [window, path] {
                if (window)
                    ShowWarning(window, QStringLiteral("Restore protection of %1 failed!")
                                            .arg(QString::fromStdString(path)));
            },
            false);
    };
    return host;
}
