/*
 * Converts between wire bytes and QString through the protocol's Windows-1252 tables, one unit at
 * a time. Decoding turns each byte into exactly one QChar. Encoding turns each UTF-16 unit, or
 * each surrogate pair, into exactly one byte.
 */
#include "net/wirecodec.h"

#include "net/protocol.h"

namespace qv::net {

QString decodeWire(const QByteArray& bytes)
{
    QString out;
    // The string is sized up front because each byte yields exactly one character, and the loop
    // writes through the pointer.
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        dst[i] = QChar(protocol::windows1252CodePoint(static_cast<unsigned char>(bytes[i])));
    }
    return out;
}

QByteArray encodeWire(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character outside the basic plane is one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        out.append(protocol::windows1252Byte(c.unicode()));
    }
    return out;
}

} // namespace qv::net
