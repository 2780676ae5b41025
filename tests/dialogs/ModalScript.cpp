/*
 * Drives modal windows for tests. Each script polls every 10 ms, and only the newest live script
 * acts: it takes the active modal widget and hands it the next queued step. Windows it has handled
 * are remembered until they hide. A window with no step left, or one still up past the deadline,
 * is closed and marks the script as forced. AnswerMessage builds a step that records a QMessageBox
 * and answers it.
 */
#include "dialogs/ModalScript.h"

#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>

namespace {

// The scripts alive, oldest first; only the newest one plays.
QList<ModalScript*>& Scripts()
{
    static QList<ModalScript*> scripts;
    return scripts;
}

} // namespace

ModalScript::ModalScript(std::chrono::milliseconds deadline)
    : m_deadline(std::chrono::steady_clock::now() + deadline)
{
    Scripts().append(this);
    connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start(10);
}

ModalScript::~ModalScript()
{
    m_timer.stop();
    Scripts().removeAll(this);
}

ModalScript& ModalScript::Then(Step step)
{
    m_steps.append(std::move(step));
    return *this;
}

void ModalScript::Poll()
{
    // Only the newest script acts, so with nested scripts alive, two of them never answer the same
    // window.
    if (Scripts().isEmpty() || Scripts().last() != this) {
        return;
    }
    // A window handled before counts again once it has gone away (dialogs are
    // shown again and again).
    m_handled.removeIf([](const QPointer<QWidget>& widget) { return widget.isNull() || !widget->isVisible(); });
    QWidget* modal = QApplication::activeModalWidget();
    // A window already handled is left alone until the deadline passes; after that it is closed so
    // the test cannot hang.
    if (modal == nullptr || !modal->isVisible() || m_handled.contains(modal)) {
        if (modal != nullptr && std::chrono::steady_clock::now() > m_deadline) {
            m_bForced = true;
            modal->close();
        }
        return;
    }
    if (m_steps.isEmpty() || std::chrono::steady_clock::now() > m_deadline) {
        // Unexpected: close it so that the test goes on and fails.
        m_bForced = true;
        modal->close();
        return;
    }
    m_handled.append(modal);
    Step step = m_steps.takeFirst();
    ++m_nRun;
    QPointer<QWidget> target = modal;
    // The step runs on a later pass of the event loop, so it may open nested modal windows; the
    // QPointer skips it if the window was destroyed first.
    QTimer::singleShot(0, this, [step, target] {
        if (!target.isNull()) {
            step(target.data());
        }
    });
}

ModalScript::Step AnswerMessage(SeenMessage& seen, int button)
{
    return [&seen, button](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr) {
            seen.title = QStringLiteral("<not a message box: %1>").arg(widget->metaObject()->className());
            widget->close();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // If the box has no such button, it is closed instead; seen is filled either way.
        QAbstractButton* press = box->button(static_cast<QMessageBox::StandardButton>(button));
        if (press != nullptr) {
            press->click();
        } else {
            box->close();
        }
    };
}
