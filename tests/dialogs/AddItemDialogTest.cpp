// The add item and drive selection dialogs, played by a scripted user.
#include "dialogs/CAddItemDlg.h"
#include "dialogs/CDriveSelectDlg.h"
#include "dialogs/DriveMapSandbox.h"
#include "dialogs/ModalScript.h"
#include "res/ResourceIds.h"
#include "skin/CSkinButton.h"
#include "skin/ControlId.h"
#include "skin/SkinFrame.h"
#include "store/AddItems.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Clicks the centre of the skinned button's rectangle with the left button.
void Click(CSkinButton& button)
{
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() / 2, button.height() / 2));
}

void Click(QAbstractButton& button)
{
    QTest::mouseClick(&button, Qt::LeftButton);
}

// Steps for the file and folder browsers: Qt's own dialog, with names typed
// into its file name field, or cancelled.
ModalScript::Step ChooseInFileDialog(std::filesystem::path folder, QStringList names)
{
    // folder and names are captured by value because the step runs later, once the file dialog is
    // shown, after this function has returned.
    return [folder, names](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        dialog->setDirectory(QString::fromStdString(folder.string()));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QStringList quoted;
        for (const QString& n : names)
            quoted << (names.size() > 1 ? QStringLiteral("\"%1\"").arg(n) : n);
        name->setText(quoted.join(QLatin1Char(' ')));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    };
}

// Rejects whichever QDialog is shown; the tables below use it for the file, folder and drive
// browsers alike.
ModalScript::Step CancelWindow()
{
    return [](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    };
}

// Selects the tree item with that data (none for nothing selected) in the
// drive dialog and confirms it.
ModalScript::Step ConfirmDrive(std::optional<int> data)
{
    // A negative index picks the My Computer root itself, nullopt leaves the selection untouched,
    // and any other index picks that child under the root. OK is pressed in every case.
    return [data](QWidget* widget) {
        auto* dialog = qobject_cast<CDriveSelectDlg*>(widget);
        ASSERT_NE(dialog, nullptr) << widget->metaObject()->className();
        QTreeWidget& tree = dialog->Tree();
        if (data) {
            QTreeWidgetItem* root = tree.topLevelItem(0);
            QTreeWidgetItem* pick = *data < 0 ? root : root->child(*data);
            ASSERT_NE(pick, nullptr);
            // The root is expanded before the child is made current so that the selection lands on
            // a visible item.
            root->setExpanded(true);
            tree.setCurrentItem(pick);
        }
        Click(dialog->OkButton());
    };
}

class AddItemDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Non-native dialogs make QFileDialog a Qt widget, so the steps can find its fileNameEdit
        // and accept it.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        // x, y and z in C:\d are what the file browser steps pick.
        for (const char* name : {"x.txt", "y.txt", "z.txt"})
            m_drives.MakeFile(m_drives.DriveC() / "d" / name);
        // The drive dialog lists m_fixed, C labelled SYSTEM and E unlabelled, so ConfirmDrive(1)
        // picks E.
        m_dialog.SetFixedDriveSource([this] { return m_fixed; });
    }

    // Shows the dialog for a category and plays `act` on it; the steps that
    // follow are for the windows that act opens.
    int Run(int category, std::function<void(CAddItemDlg&)> act, std::vector<ModalScript::Step> then = {})
    {
        ModalScript script;
        // The first step must be the add item dialog itself. If act neither confirmed nor
        // cancelled it, Escape closes it so that DoModal returns.
        script.Then([this, act](QWidget* widget) {
            ASSERT_EQ(widget, &m_dialog);
            act(m_dialog);
            if (m_dialog.isVisible())
                QTest::keyClick(&m_dialog, Qt::Key_Escape);
        });
        for (auto& step : then)
            script.Then(step);
        m_dialog.SetCategory(category);
        const int result = m_dialog.DoModal();
        // Finished shows that every queued step found its window, for example that Browse really
        // opened the browser the case scripted.
        EXPECT_TRUE(script.Finished()) << "steps run: " << script.StepsRun();
        return result;
    }

    DriveMapSandbox m_drives;
    std::vector<FixedDrive> m_fixed{{'C', "SYSTEM"}, {'E', ""}};
    CAddItemDlg m_dialog;
};

// The checked state of the three type buttons and the two protection toggles, compared as one row
// with the defaulted ==.
struct Pressed {
    bool file, folder, drive, write, full;
    bool operator==(const Pressed&) const = default;
};

Pressed PressedIn(const CAddItemDlg& d)
{
    return {d.TypeButton(ItemTypeFile).isChecked(), d.TypeButton(ItemTypeFolder).isChecked(),
            d.TypeButton(ItemTypeDrive).isChecked(), d.WriteProtectButton().isChecked(),
            d.FullProtectButton().isChecked()};
}

TEST_F(AddItemDialogTest, EveryShowingStartsEmptyAndPressesTheCategorysRow)
{
    struct Case {
        int category;
        Pressed pressed;
    };
    // Categories 1 to 6 each press one type and one protection, for example 5 gives drive with
    // full protection. 0 and 9 press nothing.
    const Case cases[] = {
        {1, {false, true, false, true, false}},  {2, {false, true, false, false, true}},
        {3, {true, false, false, true, false}},  {4, {true, false, false, false, true}},
        {5, {false, false, true, false, true}},  {6, {false, false, true, true, false}},
        {0, {false, false, false, false, false}}, {9, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        Pressed seen{};
        std::string path = "not looked at";
        Run(c.category, [&](CAddItemDlg& d) {
            seen = PressedIn(d);
            path = d.PathText();
            // Leave everything pressed and a path chosen for the next showing.
            Click(d.TypeButton(ItemTypeDrive));
            Click(d.BrowseButton());
        }, {ConfirmDrive(1)});
        // The previous case left a drive pressed and the path E, so an equal row and an empty path
        // show that each showing resets both.
        EXPECT_EQ(seen, c.pressed) << "category " << c.category;
        EXPECT_EQ(path, "") << "category " << c.category;
    }
}

TEST_F(AddItemDialogTest, SwitchingTheTypeKeepsThePathAndOkReturnsIt)
{
    // Category 3 presses file with write protection. The browser picks x.txt, and switching to
    // folder keeps the text in both PathText and the edit.
    const int accepted = Run(3, [](CAddItemDlg& d) {
        Click(d.BrowseButton());
        EXPECT_EQ(d.PathText(), "C:\\d\\x.txt");
        Click(d.TypeButton(ItemTypeFolder));
        EXPECT_EQ(d.PathText(), "C:\\d\\x.txt");
        EXPECT_EQ(d.PathEdit().text(), "C:\\d\\x.txt");
        Click(d.ConfirmButton());
    }, {ChooseInFileDialog(m_drives.DriveC() / "d", {"x.txt"})});
    EXPECT_EQ(accepted, IDOK);
    // The folder type is stored as 2 and the protection from category 3 stays: write on, full off.
    EXPECT_EQ(m_dialog.m_nItemType, 2);
    EXPECT_EQ(m_dialog.m_bWriteProtect, 1);
    EXPECT_EQ(m_dialog.m_bFullProtect, 0);
    EXPECT_EQ(m_dialog.m_strPath, "C:\\d\\x.txt");
}

TEST_F(AddItemDialogTest, OkWithoutATypeAcceptsAnEmptyPathAndNothingIsAdded)
{
    // These results are preset so the test can show that OK with no type changes only the path.
    m_dialog.m_nItemType = 1;
    m_dialog.m_bWriteProtect = 1;
    EXPECT_EQ(Run(0, [](CAddItemDlg& d) { Click(d.ConfirmButton()); }), IDOK);
    EXPECT_EQ(m_dialog.m_strPath, "");
    EXPECT_EQ(m_dialog.m_nItemType, 1) << "no other result changes";

    ItemLists lists;
    std::mutex listsMutex;
    int sent = 0;
    // An empty path gives AddItems nothing to send. The callback counts calls, so sent staying 0
    // proves no request went out and none was refused.
    const auto refused = AddItems({m_dialog.m_nItemType, m_dialog.m_bWriteProtect != 0, m_dialog.m_bFullProtect != 0,
                                   m_dialog.m_strPath},
                                  lists, listsMutex, "P", [&](std::uint32_t, std::string_view) { return ++sent > 0; });
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(refused.empty());
}

TEST_F(AddItemDialogTest, MissingChoicesAreToldAndTheDialogStaysOpen)
{
    SeenMessage noProtection;
    SeenMessage noType;
    bool stayedOpen = false;
    std::string pathAfterBrowse = "x";
    const int result = Run(0, [&](CAddItemDlg& d) {
        // Browse with no type pressed opens no browser. It shows the item type message that the
        // first scripted step answers, and the path stays empty.
        Click(d.BrowseButton());
        pathAfterBrowse = d.PathText();
        Click(d.TypeButton(ItemTypeFile));
        // A type but no protection: OK shows the second message and leaves the dialog open.
        // Pressing both toggles then lets the third OK accept.
        Click(d.ConfirmButton());
        stayedOpen = d.isVisible();
        Click(d.WriteProtectButton());
        Click(d.FullProtectButton());
        Click(d.ConfirmButton());
    }, {AnswerMessage(noType, QMessageBox::Ok), AnswerMessage(noProtection, QMessageBox::Ok)});
    EXPECT_EQ(noType.text, "Please choose item type first!");
    EXPECT_EQ(noProtection.text, "Please choose protect type first!");
    for (const SeenMessage* seen : {&noType, &noProtection}) {
        EXPECT_EQ(seen->title, "WinOstrel");
        EXPECT_EQ(seen->icon, QMessageBox::NoIcon);
        EXPECT_EQ(seen->buttons, QMessageBox::Ok);
    }
    EXPECT_EQ(pathAfterBrowse, "");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_dialog.m_nItemType, 1);
    EXPECT_EQ(m_dialog.m_bWriteProtect, 1);
    EXPECT_EQ(m_dialog.m_bFullProtect, 1) << "both toggles give both flags";
}

TEST_F(AddItemDialogTest, CancellingTheFolderBrowserEmptiesThePathOtherBrowsersKeepIt)
{
    struct Case {
        const char* what;
        int category;
        ModalScript::Step browser;
        std::string expected;
    };
    // kept is the file that the first browse of every case picks.
    const std::string kept = "C:\\d\\x.txt";
    const Case cases[] = {
        {"file dialog cancelled", 3, CancelWindow(), kept},
        {"drive dialog cancelled", 6, CancelWindow(), kept},
        {"drive dialog confirmed on My Computer", 6, ConfirmDrive(-1), kept},
        {"drive dialog confirmed with nothing selected", 6, ConfirmDrive(std::nullopt), kept},
        {"drive dialog confirmed on its second drive", 6, ConfirmDrive(1), "E"},
        {"folder browser cancelled", 1, CancelWindow(), ""},
        {"folder browser confirmed on drive C's root", 1, ChooseInFileDialog(m_drives.DriveC(), {"."}), "C:\\"},
        {"folder browser confirmed on a folder", 1, ChooseInFileDialog(m_drives.DriveC(), {"d"}), "C:\\d"},
        {"a file on no drive", 3, ChooseInFileDialog(m_drives.Outside(), {"far.txt"}), kept},
    };
    m_drives.MakeFile(m_drives.Outside() / "far.txt");
    for (const Case& c : cases) {
        SeenMessage warning;
        std::string path;
        // Every case first picks x.txt through the file browser, then plays its own browser step.
        std::vector<ModalScript::Step> steps = {ChooseInFileDialog(m_drives.DriveC() / "d", {"x.txt"}), c.browser};
        // Only the file outside every drive shows a warning, and that message box needs its own
        // step to answer it.
        const bool warns = std::string(c.what) == "a file on no drive";
        if (warns)
            steps.push_back(AnswerMessage(warning, QMessageBox::Ok));
        Run(c.category, [&](CAddItemDlg& d) {
            // A file first, whatever the category, then the browser of the case.
            const AddItemType type = ChoiceForCategory(c.category).itemType;
            Click(d.TypeButton(ItemTypeFile));
            Click(d.BrowseButton());
            Click(d.TypeButton(type));
            Click(d.BrowseButton());
            path = d.PathText();
        }, steps);
        // Only a cancelled folder browser clears the path. A drive root keeps its backslash (C:\),
        // a folder has none, and a chosen drive gives just its letter, E.
        EXPECT_EQ(path, c.expected) << c.what;
        if (warns) {
            EXPECT_EQ(warning.title, "WinOstrel");
            EXPECT_NE(warning.text.indexOf(QStringLiteral("far.txt")), -1) << warning.text.toStdString();
        }
    }
}

TEST_F(AddItemDialogTest, SeveralFilesAreJoinedInOrderWithCommas)
{
    std::string path;
    // Category 4 presses file with full protection; the three chosen files come back joined with
    // commas in the order they were picked.
    Run(4, [&](CAddItemDlg& d) {
        Click(d.BrowseButton());
        path = d.PathText();
    }, {ChooseInFileDialog(m_drives.DriveC() / "d", {"x.txt", "y.txt", "z.txt"})});
    EXPECT_EQ(path, "C:\\d\\x.txt,C:\\d\\y.txt,C:\\d\\z.txt");
}

TEST_F(AddItemDialogTest, EnterConfirmsAndEscapeOrTheCloseButtonCancel)
{
    // The skin frame gives the dialog the close button that the last Run clicks.
    m_dialog.SetFrameImages(LoadFrameImages(QStringLiteral(OSTREL_SKIN_DIR)));
    SeenMessage seen;
    bool openAfterEnter = false;
    bool toggleKept = false;
    const int result = Run(0, [&](CAddItemDlg& d) {
        Click(d.TypeButton(ItemTypeFolder));
        // Enter on a focused toggle neither toggles it nor accepts without a check.
        d.FullProtectButton().setFocus();
        QTest::keyClick(&d.FullProtectButton(), Qt::Key_Return);
        // Return on the toggle set off the confirm check; its message is what the scripted step
        // answers, and the dialog is still open after it.
        openAfterEnter = d.isVisible();
        toggleKept = !d.FullProtectButton().isChecked();
        Click(d.FullProtectButton());
        // With full protection now pressed, Enter in the path field passes the check and accepts.
        QTest::keyClick(&d.PathEdit(), Qt::Key_Enter);
    }, {AnswerMessage(seen, QMessageBox::Ok)});
    EXPECT_EQ(seen.text, "Please choose protect type first!");
    EXPECT_TRUE(openAfterEnter);
    EXPECT_TRUE(toggleKept);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_dialog.m_nItemType, 2);
    EXPECT_EQ(m_dialog.m_bFullProtect, 1);

    EXPECT_EQ(Run(1, [](CAddItemDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }), IDCANCEL);
    EXPECT_EQ(Run(1, [](CAddItemDlg& d) {
        // CloseRect is in global coordinates, so its centre is mapped into the dialog before
        // clicking.
        QTest::mouseClick(&d, Qt::LeftButton, {}, d.mapFromGlobal(d.Frame().CloseRect().center()));
    }), IDCANCEL);
}

TEST_F(AddItemDialogTest, ControlsAndLabelsSitAtTheirPixels)
{
    QImage image;
    std::vector<std::pair<int, QRect>> places;
    bool topmost = true;
    Run(0, [&](CAddItemDlg& d) {
        image = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        topmost = d.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        for (const int id : {IDC_CONFIRM, IDC_ITEM_FILE, IDC_ITEM_FOLDER, IDC_ITEM_DRIVE, IDC_ITEM_PATH, IDC_BROWSE,
                             IDC_WRITE_PROTECT, IDC_FULL_PROTECT}) {
            QWidget* control = FindControl(&d, id);
            ASSERT_NE(control, nullptr) << id;
            // Positions are taken from the client rectangle's corner, so the frame's border does
            // not move the expected numbers.
            places.emplace_back(id, QRect(control->pos() - d.ClientRect().topLeft(), control->size()));
        }
    });
    // This dialog is not kept on top, unlike the password and about dialogs, which DialogsTest
    // expects topmost.
    EXPECT_FALSE(topmost);
    const std::map<int, QRect> expected = {
        {IDC_CONFIRM, {140, 200, 80, 22}},      {IDC_ITEM_FILE, {28, 46, 70, 20}},
        {IDC_ITEM_FOLDER, {132, 46, 70, 20}},   {IDC_ITEM_DRIVE, {236, 46, 70, 20}},
        {IDC_ITEM_PATH, {84, 94, 208, 24}},     {IDC_BROWSE, {296, 96, 22, 22}},
        {IDC_WRITE_PROTECT, {64, 164, 86, 20}}, {IDC_FULL_PROTECT, {190, 164, 86, 20}},
    };
    for (const auto& [id, rect] : places)
        EXPECT_EQ(rect, expected.at(id)) << id;

    const QPoint origin = m_dialog.ClientRect().topLeft();
    const QRgb back = m_dialog.BackColor().rgb();
    // Counts the pixels in a client-coordinate box that are more than 80 grey levels darker than
    // the background colour.
    auto inkIn = [&](QRect box) {
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink += qGray(image.pixel(origin + QPoint(x, y))) < qGray(back) - 80 ? 1 : 0;
        return ink;
    };
    for (const QPoint label : {CAddItemDlg::kTypeLabelPos, CAddItemDlg::kPathLabelPos, CAddItemDlg::kProtectLabelPos}) {
        EXPECT_GT(inkIn(QRect(label, QSize(30, 12))), 5) << label.x() << "," << label.y();
        // The 5 rows from 6 to 2 pixels above each label must be blank, so the text starts at its
        // position and not higher.
        EXPECT_EQ(inkIn(QRect(label - QPoint(0, 6), QSize(30, 5))), 0) << label.x() << "," << label.y();
    }
}

class DriveSelectTest : public ::testing::Test {
protected:
    // Shows the dialog with these drives and plays `act` on it.
    int Run(CDriveSelectDlg& dialog, std::vector<FixedDrive> drives, std::function<void(CDriveSelectDlg&)> act)
    {
        dialog.SetDrives(std::move(drives));
        ModalScript script;
        // This step only checks the window and plays act, so act must close the dialog itself for
        // DoModal to return.
        script.Then([&dialog, act](QWidget* widget) {
            ASSERT_EQ(widget, &dialog);
            act(dialog);
        });
        const int result = dialog.DoModal();
        EXPECT_TRUE(script.Finished());
        return result;
    }
};

TEST_F(DriveSelectTest, ListsEveryDriveUnderAClosedMyComputerWithNothingSelected)
{
    struct Case {
        std::vector<FixedDrive> drives;
        QStringList texts;
    };
    std::vector<FixedDrive> nine;
    QStringList nineTexts;
    // Nine unlabelled drives, C to K, whose texts are just the letter in brackets, such as (C:).
    for (char letter = 'C'; letter <= 'K'; ++letter) {
        nine.push_back({letter, ""});
        nineTexts << QStringLiteral("(%1:)").arg(QLatin1Char(letter));
    }
    // The three cases are a labelled and an unlabelled drive, no drives at all, and nine drives.
    const Case cases[] = {{{{'C', "SYSTEM"}, {'E', ""}}, {"SYSTEM (C:)", "(E:)"}}, {{}, {}}, {nine, nineTexts}};
    for (const Case& c : cases) {
        CDriveSelectDlg dialog;
        Run(dialog, c.drives, [&](CDriveSelectDlg& d) {
            EXPECT_EQ(d.windowTitle(), "Please choose drives");
            QTreeWidget& tree = d.Tree();
            ASSERT_EQ(tree.topLevelItemCount(), 1);
            QTreeWidgetItem* root = tree.topLevelItem(0);
            EXPECT_EQ(root->text(0), "My Computer");
            // The root carries -1 and each drive its index in the list; these numbers are what OK
            // hands back in m_nSelected.
            EXPECT_EQ(root->data(0, Qt::UserRole).toInt(), -1);
            EXPECT_FALSE(root->icon(0).isNull());
            EXPECT_FALSE(root->isExpanded());
            EXPECT_TRUE(tree.selectedItems().isEmpty());
            ASSERT_EQ(root->childCount(), c.texts.size());
            for (int i = 0; i < root->childCount(); ++i) {
                EXPECT_EQ(root->child(i)->text(0), c.texts[i]);
                EXPECT_EQ(root->child(i)->data(0, Qt::UserRole).toInt(), i);
                EXPECT_FALSE(root->child(i)->icon(0).isNull());
            }
            Click(d.CancelButton());
        });
    }
}

TEST_F(DriveSelectTest, OkGivesTheChosenPositionAndCancelLeavesTheResult)
{
    const std::vector<FixedDrive> drives = {{'C', "SYSTEM"}, {'E', ""}};
    struct Case {
        const char* what;
        ModalScript::Step step;
        int result;
        int selected;
    };
    const Case cases[] = {
        {"second drive", ConfirmDrive(1), IDOK, 1},
        {"first drive", ConfirmDrive(0), IDOK, 0},
        {"My Computer", ConfirmDrive(-1), IDOK, -1},
        {"nothing selected", ConfirmDrive(std::nullopt), IDOK, -1},
        {"Cancel", [](QWidget* w) { Click(qobject_cast<CDriveSelectDlg*>(w)->CancelButton()); }, IDCANCEL, 7},
        {"Escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, IDCANCEL, 7},
    };
    for (const Case& c : cases) {
        CDriveSelectDlg dialog;
        // 7 is a marker: a cancel must leave it, while OK always writes the choice, -1 for the
        // root or for no selection.
        dialog.m_nSelected = 7;
        EXPECT_EQ(Run(dialog, drives, [&](CDriveSelectDlg& d) { c.step(&d); }), c.result) << c.what;
        EXPECT_EQ(dialog.m_nSelected, c.selected) << c.what;
    }
    CDriveSelectDlg empty;
    // With no drives, only the root can be picked, so OK gives -1.
    EXPECT_EQ(Run(empty, {}, [](CDriveSelectDlg& d) { ConfirmDrive(-1)(&d); }), IDOK);
    EXPECT_EQ(empty.m_nSelected, -1);
}

} // namespace
