/*
 * Tests the password buffer rules and the password, change password and about dialogs. Each modal
 * dialog is driven by a ModalScript whose step acts on the shown window and closes it so that
 * DoModal returns. The tests check results, stored passwords, message boxes, control rectangles in
 * client pixels and painted pixels. Dialog objects are reused across cases, so each case also
 * shows that nothing from the previous showing carries over.
 */
#include "dialogs/CAboutDlg.h"
#include "dialogs/CChangePasswordDlg.h"
#include "dialogs/CPasswordDlg.h"
#include "dialogs/ModalScript.h"
#include "dialogs/PasswordText.h"
#include "dialogs/WorkingLayout.h"
#include "res/ResourceIds.h"
#include "skin/CSkinButton.h"
#include "skin/ControlId.h"
#include "skin/SkinFrame.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

// 35 letters, more than the 29 kept, with the cut at a known place: the first 29 end in ABC.
const std::string k35 = "abcdefghijklmnopqrstuvwxyzABCDEFGHI";

// The committed default skin's frame, so that the dialogs have their close
// button.
void Skin(CSkinDialog& dialog)
{
    dialog.SetFrameImages(LoadFrameImages(QStringLiteral(OSTREL_SKIN_DIR)));
}

void Click(CSkinButton& button)
{
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(button.width() / 2, button.height() / 2));
}

QImage Grab(QWidget& widget)
{
    // RGB32 makes grabbed pixels directly comparable with qRgb values.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The button's top-left corner in client pixels.
QPoint ClientPosOf(const CSkinDialog& dialog, const QWidget& control)
{
    return control.pos() - dialog.ClientRect().topLeft();
}

TEST(PasswordText, KeepsTheFirst29BytesAndComparesCutEntries)
{
    struct Case {
        std::string typed;
        std::string kept;
    };
    const Case cases[] = {{"", ""}, {"secret", "secret"}, {k35.substr(0, 29), k35.substr(0, 29)},
                          {k35, k35.substr(0, 29)}, {std::string("ab\0cd", 5), "ab"}};
    for (const Case& c : cases) {
        PasswordBuffer buffer;
        // The buffer is filled with x first, so any byte StoreCut failed to write would show in
        // the text or at the end.
        buffer.fill('x');
        StoreCut(buffer, c.typed);
        EXPECT_EQ(TextOf(buffer), c.kept) << c.typed;
        EXPECT_EQ(buffer.back(), '\0');
    }
    // SameEntries compares the cut forms, so entries that differ only after the 29th byte are
    // equal; case still counts.
    EXPECT_TRUE(SameEntries(k35, k35.substr(0, 29) + "zzzzzz"));
    EXPECT_FALSE(SameEntries("Secret", "secret"));
    EXPECT_TRUE(SameEntries("", ""));
}

TEST(PasswordDialog, HandsOverTheCutEntryOnOkAndNothingOnCancel)
{
    struct Case {
        const char* what;
        std::string typed;
        bool pressOk;
        int expectedResult;
        std::string expectedPassword;
    };
    const Case cases[] = {
        {"empty entry", "", true, IDOK, ""},
        {"plain entry", "Secret-1", true, IDOK, "Secret-1"},
        {"35 characters", k35, true, IDOK, k35.substr(0, 29)},
        {"cancel", "typed", false, IDCANCEL, "kept"},
    };
    CPasswordDlg dialog;
    for (const Case& c : cases) {
        // The buffer holds kept before each showing, so the cancel case can show that it is left
        // alone.
        StoreCut(dialog.m_szPassword, "kept");
        ModalScript script;
        bool startedEmpty = false;
        script.Then([&](QWidget* widget) {
            auto* shown = qobject_cast<CPasswordDlg*>(widget);
            ASSERT_NE(shown, nullptr);
            startedEmpty = shown->PasswordEdit().text().isEmpty();
            shown->PasswordEdit().setText(QString::fromStdString(c.typed));
            Click(c.pressOk ? shown->OkButton() : shown->CancelButton());
        });
        EXPECT_EQ(dialog.DoModal(), c.expectedResult) << c.what;
        EXPECT_TRUE(script.Finished()) << c.what;
        EXPECT_TRUE(startedEmpty) << c.what;
        EXPECT_EQ(TextOf(dialog.m_szPassword), c.expectedPassword) << c.what;
        // After every showing the edit is empty, whether OK or Cancel closed it.
        EXPECT_TRUE(dialog.PasswordEdit().text().isEmpty()) << c.what << ": the entry is not left in the field";
    }
}

TEST(PasswordDialog, EnterAcceptsEscapeAndTheCloseButtonCancel)
{
    CPasswordDlg dialog;
    Skin(dialog);
    struct Case {
        const char* what;
        std::function<void(CPasswordDlg&)> act;
        int expected;
    };
    const Case cases[] = {
        {"Enter", [](CPasswordDlg& d) { QTest::keyClick(&d.PasswordEdit(), Qt::Key_Return); }, IDOK},
        {"Escape", [](CPasswordDlg& d) { QTest::keyClick(&d.PasswordEdit(), Qt::Key_Escape); }, IDCANCEL},
        {"close button",
         [](CPasswordDlg& d) {
             QTest::mouseClick(&d, Qt::LeftButton, {}, d.mapFromGlobal(d.Frame().CloseRect().center()));
         },
         IDCANCEL},
    };
    for (const Case& c : cases) {
        ModalScript script;
        script.Then([&](QWidget* widget) {
            auto* shown = qobject_cast<CPasswordDlg*>(widget);
            ASSERT_NE(shown, nullptr);
            shown->PasswordEdit().setText("pw");
            c.act(*shown);
        });
        EXPECT_EQ(dialog.DoModal(), c.expected) << c.what;
        EXPECT_TRUE(script.Finished()) << c.what;
    }
}

TEST(ChangePasswordDialog, AcceptsOnlyMatchingEntriesCutTo29)
{
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        bool accepted;
        std::string expected;
    };
    const Case cases[] = {
        {"both empty", "", "", true, ""},
        {"equal", "New-Pass", "New-Pass", true, "New-Pass"},
        {"case differs", "New-Pass", "new-pass", false, ""},
        {"differ after the 29th", k35, k35.substr(0, 29) + "999999", true, k35.substr(0, 29)},
        {"differ at the 29th", k35, k35.substr(0, 28) + "#", false, ""},
    };
    CChangePasswordDlg dialog;
    for (const Case& c : cases) {
        // The buffer is wiped before each case, so a refused case must leave it empty.
        Wipe(dialog.m_szNewPassword);
        ModalScript script;
        SeenMessage seen;
        QString leftFirst;
        QString leftSecond;
        script.Then([&](QWidget* widget) {
            auto* shown = qobject_cast<CChangePasswordDlg*>(widget);
            ASSERT_NE(shown, nullptr);
            shown->NewPasswordEdit().setText(QString::fromStdString(c.first));
            shown->ConfirmEdit().setText(QString::fromStdString(c.second));
            Click(shown->OkButton());
            // Still visible after OK means the entries were refused; the fields are read as they
            // were left, and Cancel then ends the dialog with IDCANCEL.
            if (shown->isVisible()) {
                // Refused: the entries stay as typed; the user gives up.
                leftFirst = shown->NewPasswordEdit().text();
                leftSecond = shown->ConfirmEdit().text();
                Click(shown->CancelButton());
            }
        });
        // The message step is queued only for refused cases; an accepted OK shows no message, and
        // an extra step would leave Finished false.
        if (!c.accepted) {
            script.Then(AnswerMessage(seen, QMessageBox::Ok));
        }
        const int result = dialog.DoModal();
        EXPECT_TRUE(script.Finished()) << c.what;
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL) << c.what;
        EXPECT_EQ(TextOf(dialog.m_szNewPassword), c.expected) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(seen.text, "Please confirm password again!") << c.what;
            EXPECT_EQ(seen.title, "WinOstrel") << c.what;
            EXPECT_EQ(seen.icon, QMessageBox::NoIcon) << c.what;
            EXPECT_EQ(seen.buttons, QMessageBox::Ok) << c.what;
            EXPECT_EQ(leftFirst.toStdString(), c.first) << c.what;
            EXPECT_EQ(leftSecond.toStdString(), c.second) << c.what;
        }
    }
}

// The controls of each dialog sit where the templates and the fixed pixel
// positions put them, and every dialog is topmost with the skin's colour.
TEST(SkinDialogs, PlaceTheirControlsAndButtons)
{
    CPasswordDlg password;
    CChangePasswordDlg change;
    CAboutDlg about;
    struct Case {
        const char* what;
        CSkinDialog* dialog;
        QSize client;
        QList<std::pair<int, QRect>> controls;
    };
    const Case cases[] = {
        {"password", &password, QSize(258, 90),
         {{IDC_PASSWORD, QRect(86, 14, 158, 24)}, {IDOK, QRect(45, 50, 80, 22)}, {IDCANCEL, QRect(135, 50, 80, 22)}}},
        {"change password", &change, QSize(274, 114),
         {{IDC_NEW_PASSWORD, QRect(116, 14, 144, 24)},
          {IDC_CONFIRM_PASSWORD, QRect(116, 46, 144, 24)},
          {IDOK, QRect(45, 80, 80, 22)},
          {IDCANCEL, QRect(135, 80, 80, 22)}}},
        {"about", &about, QSize(258, 166), {{IDOK, QRect(80, 135, 80, 22)}}},
    };
    for (const Case& c : cases) {
        ModalScript script;
        script.Then([&](QWidget* widget) {
            EXPECT_EQ(widget, c.dialog);
            EXPECT_EQ(c.dialog->ClientRect().size(), c.client) << c.what;
            EXPECT_TRUE(c.dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << c.what;
            for (const auto& [id, rect] : c.controls) {
                QWidget* control = FindControl(c.dialog, id);
                ASSERT_NE(control, nullptr) << c.what << " " << id;
                EXPECT_EQ(QRect(ClientPosOf(*c.dialog, *control), control->size()), rect) << c.what << " " << id;
            }
            // close() ends the modal loop with IDCANCEL, which the next check expects.
            widget->close();
        });
        EXPECT_EQ(c.dialog->DoModal(), IDCANCEL) << c.what;
        EXPECT_TRUE(script.Finished()) << c.what;
    }
}

// The labels are painted at their pixel positions: ink inside the label's
// box, none where no label is.
TEST(SkinDialogs, DrawTheirLabelsAtTheirPositions)
{
    CPasswordDlg password;
    CChangePasswordDlg change;
    struct Case {
        const char* what;
        CSkinDialog* dialog;
        QList<QPoint> labels;
    };
    const Case cases[] = {{"password", &password, {{10, 15}}}, {"change password", &change, {{10, 23}, {53, 53}}}};
    for (const Case& c : cases) {
        ModalScript script;
        script.Then([&](QWidget* widget) {
            const QImage image = Grab(*widget);
            const QPoint origin = c.dialog->ClientRect().topLeft();
            const QRgb back = c.dialog->BackColor().rgb();
            // The same ink count as in the add item test; here the blank strip checked above each
            // label is 7 rows, from 8 to 2 pixels above it.
            auto inkIn = [&](QRect box) {
                int ink = 0;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        ink += qGray(image.pixel(origin + QPoint(x, y))) < qGray(back) - 80 ? 1 : 0;
                return ink;
            };
            for (const QPoint& label : c.labels) {
                EXPECT_GT(inkIn(QRect(label, QSize(30, 12))), 5) << c.what;
                EXPECT_EQ(inkIn(QRect(label - QPoint(0, 8), QSize(30, 7))), 0) << c.what << ": nothing above it";
            }
            widget->close();
        });
        c.dialog->DoModal();
        EXPECT_TRUE(script.Finished()) << c.what;
    }
}

// Red is x mod 256, green is y mod 256 and blue is 77, so a grabbed pixel tells which picture
// pixel it came from.
QImage CodedPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    return image;
}

TEST(AboutDialog, ShowsTheTopLeft220By100OfThePicture)
{
    WorkingLayout layout;
    struct Case {
        const char* what;
        QSize picture; // empty: no file
    };
    const Case cases[] = {{"larger picture", QSize(300, 150)}, {"smaller picture", QSize(100, 40)},
                          {"missing picture", QSize()}};
    CAboutDlg about;
    for (const Case& c : cases) {
        const auto file = layout.Skin() / "about.bmp";
        // The file is removed each time so that the missing case really finds no picture and
        // smaller ones are not mixed with earlier ones.
        std::filesystem::remove(file);
        if (!c.picture.isEmpty()) {
            ASSERT_TRUE(CodedPicture(c.picture.width(), c.picture.height()).save(QString::fromStdString(file), "BMP"));
        }
        ModalScript script;
        script.Then([&](QWidget* widget) {
            const QImage image = Grab(*widget);
            // The picture is drawn 20 pixels to the right of the client origin.
            const QPoint origin = about.ClientRect().topLeft() + QPoint(20, 0);
            const QRgb back = about.BackColor().rgb();
            // For example, 300 by 150 is bounded to 220 by 100 and 100 by 40 stays as it is, so
            // (150,20) is background for the smaller picture; an empty size leaves every probe
            // background.
            const QSize shown = c.picture.boundedTo(QSize(220, 100));
            for (const QPoint p : {QPoint(0, 0), QPoint(219, 99), QPoint(99, 39), QPoint(150, 20), QPoint(50, 70)}) {
                const bool inPicture = p.x() < shown.width() && p.y() < shown.height();
                EXPECT_EQ(image.pixel(origin + p), inPicture ? qRgb(p.x(), p.y(), 77) : back)
                    << c.what << " at " << p.x() << "," << p.y();
            }
            // Nothing of a larger picture is drawn beyond its 220 x 100 block.
            EXPECT_EQ(image.pixel(origin + QPoint(225, 50)), back) << c.what;
            EXPECT_EQ(image.pixel(origin + QPoint(50, 105)), back) << c.what;
            Click(about.OkButton());
        });
        EXPECT_EQ(about.DoModal(), IDOK) << c.what;
        EXPECT_TRUE(script.Finished()) << c.what;
    }
}

TEST(AboutDialog, OkEscapeAndCloseButtonAllCloseIt)
{
    CAboutDlg about;
    Skin(about);
    const std::function<void(CAboutDlg&)> ways[] = {
        [](CAboutDlg& d) { Click(d.OkButton()); },
        [](CAboutDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](CAboutDlg& d) { QTest::mouseClick(&d, Qt::LeftButton, {}, d.mapFromGlobal(d.Frame().CloseRect().center())); },
    };
    for (const auto& way : ways) {
        ModalScript script;
        script.Then([&](QWidget*) { way(about); });
        // Any non-zero result passes, since OK and the two cancels give different codes; what
        // matters is that the dialog is hidden afterwards.
        EXPECT_NE(about.DoModal(), 0);
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(about.isVisible());
    }
}

} // namespace
