#include "app/CMainApp.h"

#include <QApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The control panel runs as the desktop user; only the daemon has root.
    if (::getuid() == 0 || ::geteuid() == 0) {
        std::fputs("winostrel: the control panel does not run as root; start it as the desktop user.\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WinOstrel"));
    // Closing a window never ends the program; only the exit procedure does.
    QApplication::setQuitOnLastWindowClosed(false);
    CMainApp theApp;
    return theApp.InitInstance();
}
