#pragma once

// The connection reports socket failures with the Windows Sockets error
// numbers and texts users and the service's support know; Qt's socket errors
// are mapped onto them.

#include <QAbstractSocket>
#include <QString>

namespace qv::net {

// The standard English description of a Windows Sockets error code 10004 ...
// 11004 (10061 "Connection refused. "); any other code gives "".
QString WinsockErrorText(int code);

// The Windows Sockets code closest to a Qt socket error; 0 when none fits.
int winsockCodeOf(QAbstractSocket::SocketError error);

} // namespace qv::net
