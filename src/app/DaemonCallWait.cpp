#include "app/DaemonCallWait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <thread>

namespace {

// How many waits are open on the user-interface thread (a wait can open
// inside another when a timer starts a call while one is pending).
int g_nWaits = 0;

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// Drops what the user does while a wait is open. Only events from the
// window system are dropped; the program's own events pass.
class InputBlocker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->spontaneous() && IsUserInput(event->type()))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// The busy cursor and the input filter for the length of one wait.
class BusyScope {
public:
    explicit BusyScope(QCoreApplication& app) : m_app(app)
    {
        ++g_nWaits;
        m_app.installEventFilter(&m_blocker);
        m_bCursor = qobject_cast<QGuiApplication*>(&m_app) != nullptr;
        if (m_bCursor)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope()
    {
        if (m_bCursor)
            QGuiApplication::restoreOverrideCursor();
        m_app.removeEventFilter(&m_blocker);
        --g_nWaits;
    }

private:
    QCoreApplication& m_app;
    InputBlocker m_blocker;
    bool m_bCursor = false;
};

} // namespace

void RunDaemonCall(const std::function<void()>& exchange)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        exchange();
        return;
    }
    BusyScope busy(*app);
    QEventLoop loop;
    // The quit is queued to this thread, so it cannot be lost when the
    // exchange ends before the loop has started. It is queued by name: the
    // call then allocates nothing in this program's code on the worker, so
    // ThreadSanitizer does not take Qt's handover of it for a race.
    std::thread worker([&exchange, &loop] {
        exchange();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

bool IsWaitingForDaemon()
{
    return g_nWaits > 0;
}
