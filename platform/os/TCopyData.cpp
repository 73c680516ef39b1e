/*
 * Passes numbered data blocks between processes of one user over a local socket. Send and Listen
 * both derive the socket path from the receiver's name through SocketPath, so they meet at the
 * same file. Send writes one frame, a 12-byte header and the data; the server collects incoming
 * bytes per connection in FBuffers and emits CopyDataReceived for each complete frame. An entry in
 * FBuffers marks a connection as live: once it is gone, OnReadyRead ignores that socket.
 */
#include "TCopyData.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = {'S', 'V', 'C', 'D'};
constexpr int kHeaderSize = 12;  // magic, identifier, length

// A folder only this user can enter: the runtime folder of the session, else one of our own
// below the temporary folder (refused when someone else made it first).
QString PrivateFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  struct stat st {};
  // Any permission bit for group or others rules the folder out: 0700 passes, while 0750 leaves
  // 050 and falls through to the folder below.
  if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime).constData(), &st) == 0 &&
      S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0)
    return runtime;
  const QString own = QDir::tempPath() + QStringLiteral("/servalo-") + QString::number(getuid());
  const QByteArray path = QFile::encodeName(own);
  // An existing folder is no error here; the checks that follow decide whether it can be used.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return QString();
  // lstat does not follow a symbolic link, so a link in place of the folder fails the directory
  // test.
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return QString();
  if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return QString();
  return own;
}

// A receiver name becomes part of a file name: keep it to plain characters.
QString CleanName(const QString& name) {
  // "My App.1" becomes "My_App_1". Different names can end up equal, such as "a b" and "a_b", and
  // the result is cut to 64 characters.
  QString out;
  for (const QChar c : name)
    out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
               ? c
               : QLatin1Char('_');
  return out.left(64);
}

// Asks the kernel for the user at the other end of the socket; uid is set only when true is
// returned.
bool PeerUserFromCredentials(qintptr descriptor, uint& uid) {
  struct ucred cred {};
  socklen_t len = sizeof(cred);
  const auto fd = static_cast<int>(descriptor);
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  uid = cred.uid;
  return true;
}

// One source for the whole process, created on first use. While it is empty, PeerIsSameUser asks
// the socket itself.
TCopyDataServer::TPeerUserSource& PeerUserSource() {
  static TCopyDataServer::TPeerUserSource source;
  return source;
}

bool PeerIsSameUser(QLocalSocket* socket) {
  uint uid = 0;
  const qintptr fd = socket->socketDescriptor();
  const bool known = PeerUserSource() ? PeerUserSource()(fd, uid) : PeerUserFromCredentials(fd, uid);
  // A peer whose user can't be determined is treated like a foreign one.
  return known && uid == getuid();
}

}  // namespace

TCopyDataServer::TCopyDataServer(QObject* parent) : QObject(parent) {}

void TCopyDataServer::SetPeerUserSource(TPeerUserSource source) { PeerUserSource() = std::move(source); }

TCopyDataServer::~TCopyDataServer() { Close(); }

// An empty result means there is no usable folder or no name; callers take it as failure.
QString TCopyDataServer::SocketPath(const QString& name) {
  const QString folder = PrivateFolder();
  if (folder.isEmpty() || name.isEmpty()) return QString();
  return folder + QStringLiteral("/Orvilan-") + CleanName(name) + QStringLiteral(".copydata");
}

bool TCopyDataServer::IsRunning(const QString& name) {
  const QString path = SocketPath(name);
  if (path.isEmpty()) return false;
  QLocalSocket probe;
  // Tests by really connecting, which can block for up to 500 ms. The receiver sees a connection
  // that ends without a frame.
  probe.connectToServer(path);
  const bool running = probe.waitForConnected(500);
  probe.abort();
  return running;
}

bool TCopyDataServer::Listen(const QString& name) {
  // Any earlier server is closed first, so after a failed Listen the object no longer listens at
  // all.
  Close();
  const QString path = SocketPath(name);
  // This test must precede removeServer, which would otherwise take the socket file away from a
  // running instance.
  if (path.isEmpty() || IsRunning(name)) return false;
  QLocalServer::removeServer(path);  // a socket left by an instance that died
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  if (!FServer->listen(path)) {
    delete FServer;
    FServer = nullptr;
    return false;
  }
  FName = name;
  connect(FServer, &QLocalServer::newConnection, this, &TCopyDataServer::OnNewConnection);
  return true;
}

void TCopyDataServer::Close() {
  for (auto it = FBuffers.begin(); it != FBuffers.end(); ++it) {
    // abort can emit disconnected, whose handler removes the entry from FBuffers; cutting the
    // connection first keeps the map unchanged during this loop.
    it.key()->disconnect(this);
    it.key()->abort();
    it.key()->deleteLater();
  }
  FBuffers.clear();
  if (FServer) {
    FServer->close();
    delete FServer;
    FServer = nullptr;
  }
  FName.clear();
}

bool TCopyDataServer::IsListening() const { return FServer && FServer->isListening(); }

void TCopyDataServer::OnNewConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    if (!PeerIsSameUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The entry has to exist before data is handled, because OnReadyRead drops out for a socket it
    // doesn't find.
    FBuffers.insert(socket, QByteArray());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      OnReadyRead(socket);  // whatever arrived with the close
      FBuffers.remove(socket);
      socket->deleteLater();
    });
    // Bytes that arrived before the connect above may not be announced again, so they are fetched
    // here.
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

void TCopyDataServer::OnReadyRead(QLocalSocket* socket) {
  auto it = FBuffers.find(socket);
  if (it == FBuffers.end()) return;
  QByteArray& buffer = it.value();
  buffer += socket->readAll();
  // One read may hold several frames or part of one. With 5 data bytes a frame takes 17; of 20
  // buffered bytes, 3 stay for the next read.
  while (buffer.size() >= kHeaderSize) {
    if (memcmp(buffer.constData(), kMagic, 4) != 0) {
      // Erased before the abort, so that the disconnected handler finds no entry and doesn't parse
      // the rejected bytes again.
      FBuffers.erase(it);
      socket->abort();
      return;
    }
    const quint32 identifier = qFromLittleEndian<quint32>(buffer.constData() + 4);
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 8);
    // Checked before waiting for the data, so a huge length in the header can't make the buffer
    // grow towards it.
    if (length > MaxDataSize) {
      FBuffers.erase(it);
      socket->abort();
      return;
    }
    if (buffer.size() < kHeaderSize + static_cast<qsizetype>(length)) return;
    const QByteArray data = buffer.mid(kHeaderSize, length);
    // The frame is removed before the signal goes out; a receiver that runs an event loop and so
    // re-enters here won't get it twice.
    buffer.remove(0, kHeaderSize + length);
    emit CopyDataReceived(identifier, data);
    it = FBuffers.find(socket);  // a receiver may have closed the server meanwhile
    if (it == FBuffers.end()) return;
  }
}

// True means the bytes were handed to the socket, not that the receiver has handled them. The
// timeout applies to each wait separately, so the call can take longer in total.
bool TCopyDataServer::Send(const QString& name, quint32 identifier, const QByteArray& data, int timeoutMs) {
  // The receiver applies the same limit and would drop the connection.
  if (data.size() > MaxDataSize) return false;
  const QString path = SocketPath(name);
  if (path.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray frame(kHeaderSize, '\0');
  memcpy(frame.data(), kMagic, 4);
  // Bytes 4 to 7 hold the identifier and 8 to 11 the data length, in the byte order OnReadyRead
  // expects; a length of 5 is stored as 05 00 00 00.
  qToLittleEndian<quint32>(identifier, frame.data() + 4);
  qToLittleEndian<quint32>(static_cast<quint32>(data.size()), frame.data() + 8);
  frame += data;
  if (socket.write(frame) != frame.size()) return false;
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  return true;
}
