#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

// Plays the user in front of modal windows (the newest script alive plays): each step is applied, in order,
// to the next modal window that comes up. A step runs from the event loop
// (never inside the poll), so it may itself open nested modal windows. A
// window still up when the deadline passes is closed, so a test never hangs;
// Finished() then reports false.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalScript(std::chrono::milliseconds deadline = std::chrono::seconds(20));
    ~ModalScript() override;

    ModalScript& Then(Step step);
    // True when every step ran and nothing had to be closed by force.
    bool Finished() const { return m_steps.isEmpty() && !m_bForced; }
    int StepsRun() const { return m_nRun; }

private:
    void Poll();

    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_handled;
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_deadline;
    int m_nRun = 0;
    bool m_bForced = false;
};

// What a message box showed.
struct SeenMessage {
    QString title;
    QString text;
    int icon = -1;
    int buttons = 0;
};

// A step that records a message box and presses one of its buttons
// (QMessageBox::StandardButton).
ModalScript::Step AnswerMessage(SeenMessage& seen, int button);
