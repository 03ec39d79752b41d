/*
 * Turns socket errors into Winsock-style codes and short English texts. WinsockErrorText looks a
 * numeric code up in a fixed table. winsockCodeOf maps a QAbstractSocket::SocketError to one of
 * the codes in that table, or to 0. Used together, a Qt socket error yields a text such as
 * "Connection refused. " for ConnectionRefusedError, and "" for errors that have no mapping.
 */
#include "net/winsockerror.h"

#include <array>
#include <utility>

namespace qv::net {
namespace {

// 42 pairs of code and text, searched one by one. Most texts end in ". " with a trailing space;
// the three entries from 11001 end without it.
constexpr std::array<std::pair<int, const char*>, 42> kWinsockTexts = {{
    {10004, "Interrupted system call. "},
    {10013, "Permission denied. "},
    {10014, "Bad address. "},
    {10022, "Invalid argument. "},
    {10024, "Too many open files. "},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress. "},
    {10037, "Operation already in progress. "},
    {10038, "Socket operation on non-socket. "},
    {10039, "Destination address required. "},
    {10040, "Message too long. "},
    {10041, "Protocol wrong type for socket. "},
    {10042, "Protocol not available. "},
    {10043, "Protocol not supported. "},
    {10044, "Socket type not supported. "},
    {10045, "Operation not supported on socket. "},
    {10046, "Protocol family not supported. "},
    {10047, "Address family not supported by protocol family. "},
    {10048, "Address already in use. "},
    {10049, "Address not available. "},
    {10050, "Network is down. "},
    {10051, "Network is unreachable. "},
    {10052, "Network dropped connection on reset. "},
    {10053, "Connection aborted. "},
    {10054, "Connection reset by peer. "},
    {10055, "No buffer space available. "},
    {10056, "Socket is already connected. "},
    {10057, "Socket is not connected. "},
    {10058, "Cannot send after socket shutdown. "},
    {10059, "Too many references. "},
    {10060, "Connection timed out. "},
    {10061, "Connection refused. "},
    {10062, "Too many levels of symbolic links. "},
    {10063, "File name too long. "},
    {10064, "Host is down. "},
    {10065, "No route to host. "},
    {10091, "Network subsystem is unavailable. "},
    {10092, "Winsock version not supported. "},
    {10093, "Winsock not initialised. "},
    {11001, "Host not found."},
    {11002, "Non-authoritative host not found."},
    {11004, "Valid name, no data record of requested type."},
}};

} // namespace

QString WinsockErrorText(int code)
{
    // Returns the text of the first entry with that code; an unknown code, including 0, gives an
    // empty QString.
    for (const auto& [c, text] : kWinsockTexts)
        if (c == code) return QString::fromLatin1(text);
    return {};
}

int winsockCodeOf(QAbstractSocket::SocketError error)
{
    using E = QAbstractSocket::SocketError;
    // Several Qt errors share one code. The proxy variants map to the same code as their direct
    // counterparts, so ProxyConnectionTimeoutError gives 10060, "Connection timed out. ".
    switch (error) {
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
        return 10061;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
        return 10054;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return 11001;
    case E::SocketAccessError:
    case E::ProxyAuthenticationRequiredError:
        return 10013;
    case E::SocketResourceError:
        return 10055;
    case E::SocketTimeoutError:
    case E::ProxyConnectionTimeoutError:
        return 10060;
    case E::DatagramTooLargeError:
        return 10040;
    case E::NetworkError:
        return 10050;
    case E::AddressInUseError:
        return 10048;
    case E::SocketAddressNotAvailableError:
        return 10049;
    case E::UnsupportedSocketOperationError:
        return 10045;
    case E::UnfinishedSocketOperationError:
        return 10036;
    case E::TemporaryError:
        return 10035;
    case E::OperationError:
    case E::ProxyProtocolError:
        return 10022;
    // Every error not listed above gives 0, which has no text in the table.
    default:
        return 0;
    }
}

} // namespace qv::net
