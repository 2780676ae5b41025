#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kAnswerTimeoutMs = 3000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAccepted = QByteArrayLiteral("ok\n");

} // namespace

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(std::move(serverName))
{
    // No access options: with them Qt binds elsewhere and renames the socket
    // over whatever has the name, where a plain listen fails on it, which
    // is what tells a running panel or a dead socket from a free name. The
    // folder is the user's own (0700) runtime folder.
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

QString SingleInstance::DisplayKey(const QString& x11Display, const QString& waylandDisplay)
{
    QString key = x11Display;
    // ":0.1" and ":0" are one session: the screen number goes.
    const qsizetype colon = key.lastIndexOf(u':');
    const qsizetype dot = key.indexOf(u'.', colon < 0 ? 0 : colon);
    if (colon >= 0 && dot > colon)
        key.truncate(dot);
    if (key.isEmpty())
        key = waylandDisplay;
    if (key.isEmpty())
        key = QStringLiteral("none");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
    return key.replace(unsafe, QStringLiteral("_"));
}

QString SingleInstance::SessionServerName()
{
    // $XDG_RUNTIME_DIR, or a private folder Qt makes in the temporary one.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QString display =
        DisplayKey(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
    return QDir(folder).filePath(QStringLiteral("winostrel-%1-%2").arg(::getuid()).arg(display));
}

SingleInstance::Role SingleInstance::Start()
{
    if (HandOver())
        return Role::HandedOver;
    if (m_server.listen(m_serverName))
        return Role::First;
    // Someone may have started listening since; if not, the socket is a dead
    // one from a killed panel. A name that is not our own socket is left be.
    if (HandOver())
        return Role::HandedOver;
    if (!OwnedByUs())
        return Role::Alone;
    QLocalServer::removeServer(m_serverName);
    return m_server.listen(m_serverName) ? Role::First : Role::Alone;
}

bool SingleInstance::OwnedByUs() const
{
    struct stat status{};
    const QByteArray path = QFile::encodeName(m_serverName);
    return ::lstat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

bool SingleInstance::HandOver()
{
    // Only a socket of this user is trusted with the request.
    if (!OwnedByUs())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kAnswerTimeoutMs))
        return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    QByteArray answer;
    while (!answer.endsWith('\n') && socket.waitForReadyRead(kAnswerTimeoutMs))
        answer += socket.readAll();
    // A panel that took the request but is busy (its event loop held up)
    // reads it later: still connected counts as handed over.
    return answer == kAccepted ||
           (answer.isEmpty() && socket.state() == QLocalSocket::ConnectedState);
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(*socket); });
        Answer(*socket);
    }
}

void SingleInstance::Answer(QLocalSocket& socket)
{
    if (!socket.canReadLine())
        return;
    if (socket.readLine(64) == kActivate) {
        socket.write(kAccepted);
        socket.flush();
        // After this handler: the password prompt runs its own event loop.
        QMetaObject::invokeMethod(this, &SingleInstance::activationRequested, Qt::QueuedConnection);
    }
    socket.disconnectFromServer();
}
