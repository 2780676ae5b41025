// The "Add" command around the add item dialog: what it sends, what it keeps,
// what it refills and what it tells.
#include "app/AddCommand.h"
#include "dialogs/CAddItemDlg.h"
#include "dialogs/DriveMapSandbox.h"
#include "dialogs/ModalScript.h"
#include "protocol/ControlCodes.h"
#include "skin/CSkinButton.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// One request the command passed to its send callback, as control code and text; the defaulted
// equality lets whole vectors of them be compared in one EXPECT_EQ.
struct Sent {
    std::uint32_t code;
    std::string text;
    bool operator==(const Sent&) const = default;
};

class AddCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this Qt may show a native folder chooser, which is not a QFileDialog widget, so
        // ChooseFolderData could neither cast it nor type into its name field.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        // The chooser can only accept Data if the folder already exists under the sandbox's drive
        // C.
        std::filesystem::create_directories(m_drives.DriveC() / "Data");
    }

    // Runs the command with the category selected in the tree; `act` plays
    // the add item dialog, `then` the windows it leads to.
    void Run(int category, std::function<void(CAddItemDlg&)> act, std::vector<ModalScript::Step> then = {})
    {
        ModalScript script;
        // The first modal window must be the add item dialog itself; the assertion stops the step
        // if any other window comes up first.
        script.Then([this, act](QWidget* widget) {
            ASSERT_EQ(widget, &m_dialog);
            act(m_dialog);
        });
        for (auto& step : then)
            script.Then(step);
        // Every request is recorded, and the answer is false when the text before the first comma
        // is in m_refuse: "C:\Data\,P,1" is cut to "C:\Data\" and refused if that path is listed
        // there.
        RunAddCommand({m_dialog, m_lists, m_listsMutex, "P", [this](std::uint32_t code, std::string_view text) {
                           m_sent.push_back({code, std::string(text)});
                           return m_refuse.count(std::string(text.substr(0, text.find(',')))) == 0;
                       },
                       category, [this](int refilled) { m_refills.push_back(refilled); }, nullptr, {}});
        // A step that never ran, such as the folder chooser not opening, fails the test here.
        EXPECT_TRUE(script.Finished()) << "steps run: " << script.StepsRun();
    }

    static void ChooseFolderData(QWidget* widget, const std::filesystem::path& driveC)
    {
        auto* chooser = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(chooser, nullptr);
        // The chooser has to start at the sandbox directory that stands for C:\, not at the
        // process's working directory.
        EXPECT_EQ(chooser->directory().absolutePath().toStdString(), driveC.string()) << "opens at C:\\";
        chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Data"));
        static_cast<QDialog*>(chooser)->accept(); // QFileDialog hides it
    }

    static void Confirm(CAddItemDlg& dialog)
    {
        CSkinButton& ok = dialog.ConfirmButton();
        // The click lands in the button's centre, so it hits the button whatever its size.
        QTest::mouseClick(&ok, Qt::LeftButton, {}, QPoint(ok.width() / 2, ok.height() / 2));
    }

    DriveMapSandbox m_drives;
    CAddItemDlg m_dialog;
    ItemLists m_lists;
    std::mutex m_listsMutex;
    std::set<std::string> m_refuse;
    std::vector<Sent> m_sent;
    std::vector<int> m_refills;
};

TEST_F(AddCommandTest, AddsTheChosenFolderAndRefillsTheCategoryShownBefore)
{
    const std::filesystem::path driveC = m_drives.DriveC();
    // The same folder is added twice, so the second round tests how a path that is already listed
    // is handled.
    for (int round = 0; round < 2; ++round) {
        Run(1, [](CAddItemDlg& d) {
            QTest::mouseClick(&d.BrowseButton(), Qt::LeftButton);
            Confirm(d);
        }, {[driveC](QWidget* w) { ChooseFolderData(w, driveC); }});
    }
    // The second add of the same folder sends nothing.
    EXPECT_EQ(m_sent, (std::vector<Sent>{{IOCTL_ADD_ITEM, "C:\\Data\\,P,1"}}));
    ASSERT_EQ(m_lists[WriteFolder].Count(), 1u);
    EXPECT_EQ(m_lists[WriteFolder].At(0).Path(), "C:\\Data\\");
    // Both rounds refill category 1, including the second round that sent nothing.
    EXPECT_EQ(m_refills, (std::vector<int>{1, 1}));
}

TEST_F(AddCommandTest, ACancelledDialogChangesNothing)
{
    // Escape closes the dialog as cancelled, so no request is sent and no refill happens.
    Run(3, [](CAddItemDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_TRUE(m_sent.empty());
    EXPECT_TRUE(m_refills.empty());
}

TEST_F(AddCommandTest, RefusedPathsAreListedInOneMessageAndNotKept)
{
    m_refuse = {"C:\\Data\\"};
    const std::filesystem::path driveC = m_drives.DriveC();
    SeenMessage seen;
    // The tree's root is selected: nothing is preselected, the user picks.
    Run(0, [](CAddItemDlg& d) {
        QTest::mouseClick(&d.TypeButton(ItemTypeFolder), Qt::LeftButton);
        QTest::mouseClick(&d.WriteProtectButton(), Qt::LeftButton);
        QTest::mouseClick(&d.FullProtectButton(), Qt::LeftButton);
        QTest::mouseClick(&d.BrowseButton(), Qt::LeftButton);
        Confirm(d);
    }, {[driveC](QWidget* w) { ChooseFolderData(w, driveC); }, AnswerMessage(seen, QMessageBox::Ok)});
    // Both protections were chosen, so one request goes out for each, and both are refused.
    EXPECT_EQ(m_sent, (std::vector<Sent>{{IOCTL_ADD_ITEM, "C:\\Data\\,P,1"}, {IOCTL_ADD_ITEM, "C:\\Data\\,P,2"}}));
    EXPECT_TRUE(m_lists[WriteFolder].IsEmpty());
    EXPECT_TRUE(m_lists[FullFolder].IsEmpty());
    // The refill is for category 0, the root that was selected before, not for a category of the
    // refused items.
    EXPECT_EQ(m_refills, (std::vector<int>{0}));
    EXPECT_EQ(seen.title, "WinOstrel");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.text, "These items could not be protected:\nC:\\Data\\ (Write Protect)\nC:\\Data\\ (Full Protect)");
}

TEST(RefusedAddsMessage, NamesEachPathWithItsProtection)
{
    // An empty path is shown as "(empty path)", and each name is followed by its protection in
    // brackets.
    EXPECT_EQ(RefusedAddsMessage({{"C:\\A.TXT", WriteFile}, {"", FullFile}, {"D", FullDrive}}),
              "These items could not be protected:\nC:\\A.TXT (Write Protect)\n(empty path) (Full Protect)\n"
              "D (Full Protect)");
}

} // namespace
