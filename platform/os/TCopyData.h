#pragma once
// Data messages between running instances of the program: a data identifier and bytes sent
// to a named receiver (the main window of an instance, or a window that published its
// name), as the Windows copy-data message carries them. The receiver is a local socket in the
// user's runtime folder, so only the same user's processes reach it; a peer of another user
// is refused.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

class TCopyDataServer : public QObject {
  Q_OBJECT

 public:
  // The data identifiers the program knows.
  static constexpr quint32 cdRefreshPlanning = 777;  // to the main window: refresh planning
  static constexpr quint32 cdDirectoryData = 325;    // to the address window: directory entry

  static constexpr qint64 MaxDataSize = 16 * 1024 * 1024;

  explicit TCopyDataServer(QObject* parent = nullptr);
  ~TCopyDataServer() override;

  // The receiver name of the main window of the user's running instance.
  static QString MainWindowName() { return QStringLiteral("Main"); }
  // Where a receiver of that name listens (a path in the user's runtime folder).
  static QString SocketPath(const QString& name);

  // Starts receiving under Name; false when a running instance already receives under it
  // or the socket cannot be made.
  bool Listen(const QString& name);
  void Close();
  bool IsListening() const;
  QString Name() const { return FName; }

  // Sends one message to the receiver Name; true when it was handed over. A sender on the
  // receiver's own thread can hand over only what the socket buffers hold (some hundred
  // kilobytes); larger data is sent from another thread or process.
  static bool Send(const QString& name, quint32 identifier, const QByteArray& data, int timeoutMs = 3000);
  // True when a receiver of that name is listening.
  static bool IsRunning(const QString& name);

  // Where a connecting peer's user id comes from: the socket's peer credentials by default.
  // False when it cannot be told (the peer is then refused). Tests put a stand-in here to play
  // a peer of another user; an empty source restores the default.
  using TPeerUserSource = std::function<bool(qintptr socketDescriptor, uint& uid)>;
  static void SetPeerUserSource(TPeerUserSource source);

 signals:
  void CopyDataReceived(quint32 identifier, const QByteArray& data);

 private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);

  QLocalServer* FServer = nullptr;
  QString FName;
  QHash<QLocalSocket*, QByteArray> FBuffers;
};
