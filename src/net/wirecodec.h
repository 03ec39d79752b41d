#pragma once

// The wire speaks Windows-1252; inside the program text is a QString. This
// pair is the only place where the two meet: every received frame is decoded
// here and every sent text encoded here.

#include <QByteArray>
#include <QString>

namespace qv::net {

// Every byte maps to one character. The five bytes that Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control character
// of the same value, so that no received byte is lost.
QString decodeWire(const QByteArray& bytes);

// A character without a Windows-1252 form is sent as "?".
QByteArray encodeWire(const QString& text);

} // namespace qv::net
