#pragma once

#include <memory>

class CMainDlg;

// The application: loads the seven frame images from "..\skins\base\"
// (relative to the working directory), hands them and the background colour
// to the main window, starts it and runs until the exit procedure ends it. A
// start while a panel of the same user runs on the same display hands over to
// that one (its password prompt comes up) and ends at once.
class CMainApp {
public:
    CMainApp();
    ~CMainApp();

    // Runs the program; returns its exit status: 1 when the daemon could not
    // be opened, 0 after an accepted exit or a hand-over.
    int InitInstance();

private:
    std::unique_ptr<CMainDlg> m_pMainWnd;
};
