#pragma once

// The numbers of the program's built-in resources and of the controls of its
// dialog templates.

// Dialog templates.
constexpr int IDD_WINOSTREL_DIALOG = 102;
constexpr int IDD_ADD_ITEM = 156;
constexpr int IDD_PASSWORD = 157;
constexpr int IDD_DRIVE_SELECT = 158;
constexpr int IDD_CHANGE_PASSWORD = 161;
constexpr int IDD_ABOUT = 163;

// The menu: the main menu and the tray menu.
constexpr int IDR_MENU = 155;

// Bitmaps.
constexpr int IDB_WRITE_PROTECT = 129;
constexpr int IDB_TREE = 132;
constexpr int IDB_DRIVE = 138;
constexpr int IDB_FILE = 139;
constexpr int IDB_FOLDER = 140;
constexpr int IDB_FULL_PROTECT = 141;
constexpr int IDB_CANCEL_HOVER = 149;
constexpr int IDB_CANCEL = 150;
constexpr int IDB_OK = 151;
constexpr int IDB_OK_HOVER = 152;
constexpr int IDB_BROWSE = 153;
constexpr int IDB_DRIVE_TREE = 160;

// The program icon and cursor.
constexpr int IDI_WINOSTREL = 154;
constexpr int IDC_SKIN_CURSOR = 137;

// Dialog results and the OK and Cancel buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Controls of the main window.
constexpr int IDC_MAINMENU = 1003;
constexpr int IDC_ADD = 1004;
constexpr int IDC_DELETE = 1005;
constexpr int IDC_RESUME = 1006;
constexpr int IDC_PAUSE = 1007;
constexpr int IDC_PAUSE_ALL = 1008;
constexpr int IDC_ABOUT = 1009;
constexpr int IDC_TREE = 1012;
constexpr int IDC_LIST = 1013;

// Controls of the password dialogs.
constexpr int IDC_NEW_PASSWORD = 1002;
constexpr int IDC_PASSWORD = 1031;
constexpr int IDC_CONFIRM_PASSWORD = 1032;

// Controls of the add item dialog.
constexpr int IDC_ITEM_FILE = 1026;
constexpr int IDC_ITEM_FOLDER = 1027;
constexpr int IDC_ITEM_DRIVE = 1029;
constexpr int IDC_ITEM_PATH = 1031;
constexpr int IDC_BROWSE = 1032;
constexpr int IDC_PATH_GROUP = 1034;
constexpr int IDC_TYPE_GROUP = 1035;
constexpr int IDC_PROTECT_GROUP = 1037;
constexpr int IDC_WRITE_PROTECT = 1038;
constexpr int IDC_FULL_PROTECT = 1039;
constexpr int IDC_CONFIRM = 1040;

// The drive selection dialog's tree.
constexpr int IDC_DRIVE_TREE = 1001;

// Menu commands.
constexpr int ID_MENU_EXIT = 32772;
constexpr int ID_MENU_SHOW_MAINWINDOW = 32773;
constexpr int ID_CHANGE_PASSWORD = 32779;
constexpr int ID_HELP_CONTENTS = 32782;
constexpr int ID_PRODUCT_SUPPORT = 32783;
constexpr int ID_HOMEPAGE = 32784;
constexpr int ID_ABOUT = 32785;
constexpr int ID_ADD = 32787;
constexpr int ID_DELETE = 32788;
constexpr int ID_PAUSE = 32789;
constexpr int ID_RESUME = 32790;

// The tray icon.
constexpr unsigned kTrayIconId = 101;
