#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

// One control panel per user and display. The first start listens on a local
// socket whose name holds the user id and the display; a later start by the
// same user on the same display connects to it, asks it to come forward and
// ends. The socket vanishes with its process's listener, and one left behind
// by a killed process (nobody answers on it) is removed and taken over, so a
// crash never blocks the next start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,      // this process listens; later starts hand over to it
        HandedOver, // a running panel took the request; this one should end
        Alone,      // the name is taken by something that is not ours; run without
    };

    // serverName: a full socket path (see SessionServerName).
    explicit SingleInstance(QString serverName, QObject* parent = nullptr);

    // "<runtime dir>/winostrel-<uid>-<display>", the runtime dir being
    // $XDG_RUNTIME_DIR or else a folder private to the user that Qt makes.
    static QString SessionServerName();
    // The display part: $DISPLAY without its screen number, or
    // $WAYLAND_DISPLAY, reduced to characters safe in a file name.
    static QString DisplayKey(const QString& x11Display, const QString& waylandDisplay);

    Role Start();
    const QString& ServerName() const { return m_serverName; }

signals:
    // A later start asked this panel to come forward.
    void activationRequested();

private:
    bool HandOver();
    bool OwnedByUs() const;
    void OnNewConnection();
    // Takes one "activate" line from a later start and answers it.
    void Answer(QLocalSocket& socket);

    QString m_serverName;
    QLocalServer m_server;
};
