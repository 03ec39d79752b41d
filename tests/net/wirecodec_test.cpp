/*
 * Pins the wire text codec and the socket error texts. Every byte value must survive decoding to
 * text and encoding back, chosen characters must encode to fixed single bytes, and known Winsock
 * codes must map to fixed messages while unknown ones give an empty string.
 */
#include "net/winsockerror.h"
#include "net/wirecodec.h"

#include <gtest/gtest.h>

using namespace qv::net;

TEST(WireCodec, EveryByteRoundTrips)
{
    QByteArray all;
    // Building all 256 byte values means a single byte lost or changed by the decode/encode pair
    // makes the comparison fail.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(encodeWire(decodeWire(all)), all);
}

TEST(WireCodec, Windows1252Characters)
{
    struct Row {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    // The last row shows that a character without a byte in the code page becomes one '?', even
    // the emoji that takes two UTF-16 units.
    const Row rows[] = {
        {"umlauts", QStringLiteral("Zug ä ö ü ß"), QByteArray("Zug \xE4 \xF6 \xFC \xDF")},
        {"euro and quotes", QString::fromUtf8("\u20AC \u201Ex\u201C"),
         QByteArray("\x80 \x84x\x93")},
        {"chat markup bytes", QString::fromUtf8("\u203A\u0153"), QByteArray("\x9B\x9C")},
        {"outside the code page", QString::fromUtf8("\u4E2D \U0001F600"), QByteArray("? ?")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(encodeWire(r.text), r.bytes);
    }
}

TEST(WinsockErrorText, KnownAndUnknownCodes)
{
    EXPECT_EQ(WinsockErrorText(10061), QStringLiteral("Connection refused. "));
    EXPECT_EQ(WinsockErrorText(10060), QStringLiteral("Connection timed out. "));
    EXPECT_EQ(WinsockErrorText(11001), QStringLiteral("Host not found."));
    // Codes without a known text yield an empty string rather than a generic message.
    EXPECT_EQ(WinsockErrorText(10003), QString());
    EXPECT_EQ(WinsockErrorText(11005), QString());
    EXPECT_EQ(winsockCodeOf(QAbstractSocket::ConnectionRefusedError), 10061);
    EXPECT_EQ(winsockCodeOf(QAbstractSocket::HostNotFoundError), 11001);
}
