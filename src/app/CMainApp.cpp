/*
 * Starts the panel: it hands over to a running instance or builds the main window, gives it its
 * skin, initialises it and runs the Qt event loop until the window emits ended.
 */
#include "app/CMainApp.h"

#include "app/CMainDlg.h"
#include "app/SingleInstance.h"
#include "platform/WorkingPaths.h"
#include "skin/SkinFrameGeometry.h"

#include <QApplication>

CMainApp::CMainApp() = default;

CMainApp::~CMainApp() = default;

int CMainApp::InitInstance()
{
    // A panel already running in this session comes forward instead.
    SingleInstance instance(SingleInstance::SessionServerName());
    // A hand-over ends the program with 0 without ever building a window.
    if (instance.Start() == SingleInstance::Role::HandedOver) {
        return 0;
    }
    m_pMainWnd = std::make_unique<CMainDlg>();
    const SkinFrameImages images =
        LoadFrameImages(QString::fromStdString(ResolveWorkingPath("..\\skins\\base\\").string()));
    m_pMainWnd->SetFrameImages(images);
    m_pMainWnd->SetBackColor(QColor::fromRgb(kSkinBackgroundRgb));
    // A failed start (the daemon channel could not be opened or answered) returns 1; the window is
    // still destroyed by its unique_ptr.
    if (!m_pMainWnd->OnInitDialog()) {
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::activationRequested, m_pMainWnd.get(),
                     &CMainDlg::OnTrayDoubleClick);
    // Queued, so that quit runs only after OnClose has returned to the event loop.
    QObject::connect(m_pMainWnd.get(), &CMainDlg::ended, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
    // The window is destroyed here, before `instance` goes out of scope at the end of the
    // function.
    m_pMainWnd.reset();
    return 0;
}
