/*
 * Builds a modal dialog from a dialog template inside a SkinFrame. The constructor sets the title,
 * modality and a fixed size from the template. DoModal runs OnInitDialog, centres the window on
 * the primary screen, and then runs it. accept, reject, Enter and Escape all go to the virtual
 * OnOK and OnCancel, which close with IDOK and IDCANCEL. Painting moves the origin to the client
 * corner and hands the painter to OnEraseBkgnd, and showing or hiding calls OnShowWindow.
 */
#include "dialogs/CSkinDialog.h"

#include "res/ResourceIds.h"
#include "res/Resources.h"
#include "skin/CSkinButton.h"
#include "skin/SkinFrame.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

CSkinDialog::CSkinDialog(int templateId, QWidget* parent)
    : QDialog(parent),
      m_template(DialogTemplateOf(templateId)),
      m_pFrame(new SkinFrame(this, SkinFrame::Kind::Dialog)),
      m_backColor(QColor::fromRgb(SkinFrame::kDefaultBackColor))
{
    // Topmost for every showing; the flag has to be set before the window
    // exists.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowTitle(QString::fromUtf8(m_template.title.data(), static_cast<qsizetype>(m_template.title.size())));
    setModal(true);
    const PixelRect client = ClientPixels(m_template);
    const QMargins frame = contentsMargins();
    // The window size is the template client size plus the margins in place at this point.
    setFixedSize(client.width + frame.left() + frame.right(), client.height + frame.top() + frame.bottom());
}

CSkinDialog::~CSkinDialog() = default;

void CSkinDialog::SetFrameImages(const SkinFrameImages& images)
{
    m_pFrame->SetImages(images);
}

void CSkinDialog::SetBackColor(const QColor& colour)
{
    m_backColor = colour;
    // The colour is kept here for BackColor and is also passed to the frame.
    m_pFrame->SetBackColor(colour);
}

void CSkinDialog::SetSkinCursor(const QCursor& cursor)
{
    m_cursor = cursor;
    // Buttons placed later receive this cursor, so it has to be set before PlaceDialogButton runs.
    m_pFrame->SetSkinCursor(cursor);
}

QRect CSkinDialog::ClientRect() const
{
    return m_pFrame->ClientRect();
}

QPoint CSkinDialog::FromClient(int x, int y) const
{
    return ClientRect().topLeft() + QPoint(x, y);
}

QRect CSkinDialog::ControlRect(int controlId) const
{
    const ControlTemplate* control = FindControlTemplate(m_template, controlId);
    // An id that is not in the template gives an empty rectangle.
    if (control == nullptr) {
        return {};
    }
    const PixelRect pixels = ControlPixels(m_template, *control);
    return QRect(FromClient(pixels.x, pixels.y), QSize(pixels.width, pixels.height));
}

void CSkinDialog::PlaceDialogButton(CSkinButton& button, int normalId, int hoverId, int x, int y)
{
    const QImage normal = LoadBitmapResource(normalId);
    // The normal image also serves as the third image.
    button.SetImages(normal, LoadBitmapResource(hoverId), normal);
    button.SetSkinCursor(m_cursor);
    button.move(FromClient(x, y));
}

int CSkinDialog::DoModal()
{
    OnInitDialog();
    // Without a primary screen the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        QRect place = rect();
        // For example, a 300 x 200 window with an available centre of (960, 520): QRect's centre
        // is (149, 99), so the top-left becomes (811, 421).
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    return exec();
}

// Any accept from Qt goes through the overridable OnOK instead of closing directly.
void CSkinDialog::accept()
{
    OnOK();
}

void CSkinDialog::reject()
{
    OnCancel();
}

void CSkinDialog::OnOK()
{
    done(IDOK);
}

void CSkinDialog::OnCancel()
{
    done(IDCANCEL);
}

void CSkinDialog::OnEraseBkgnd(QPainter&) {}

void CSkinDialog::OnShowWindow(bool)
{
    // Raises only when the window is visible, so a hide does not bring it forward.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void CSkinDialog::paintEvent(QPaintEvent*)
{
    // The frame has filled the background; the labels go on top, in the
    // default font and black.
    QPainter painter(this);
    // Subclasses then draw in client coordinates.
    painter.translate(ClientRect().topLeft());
    painter.setPen(Qt::black);
    OnEraseBkgnd(painter);
}

void CSkinDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    OnShowWindow(true);
}

void CSkinDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    OnShowWindow(false);
}

void CSkinDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter always goes to OnOK, whichever child has the focus, and Escape always goes to
        // OnCancel.
        OnOK();
        return;
    case Qt::Key_Escape:
        OnCancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
