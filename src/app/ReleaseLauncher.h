#pragma once

#include "store/ReleaseWorker.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class CSortListCtrl;
class DriverChannel;
class QWidget;
class Sleeper;

// Starts a release worker for each double-clicked file row and gives the
// workers what they ask of the window: the selected row's texts (read on the
// user-interface thread while the worker waits), the opening of the file, and
// a message when a protection could not be put back.
class ReleaseLauncher {
public:
    // Opens a host path with the desktop's default application.
    using Opener = std::function<void(const std::string& hostPath)>;

    ReleaseLauncher(QWidget& window, CSortListCtrl& list, DriverChannel& channel, ItemListsSource lists,
                    Sleeper& sleeper);
    ReleaseLauncher(const ReleaseLauncher&) = delete;
    ReleaseLauncher& operator=(const ReleaseLauncher&) = delete;
    ~ReleaseLauncher();

    void StartRelease();
    // The window is going: workers still asleep send nothing more. Waits for
    // a worker that is talking to the daemon right now.
    void End();

    // xdg-open with the path as its one argument unless replaced (tests).
    void SetOpener(Opener opener) { m_opener = std::move(opener); }

private:
    ReleaseHost MakeHost() const;

    QPointer<QWidget> m_pWindow;
    QPointer<CSortListCtrl> m_pList;
    DriverChannel& m_channel;
    ItemListsSource m_lists;
    Sleeper& m_sleeper;
    Opener m_opener;
    std::shared_ptr<WindowLife> m_life = std::make_shared<WindowLife>();
};

// The desktop's default action on a host path: xdg-open, never a shell.
void OpenWithDesktop(const std::string& hostPath);
