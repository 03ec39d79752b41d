// Arbitrary bytes from the server, cut into arbitrary reads, through the
// handshake states, the reassembly buffer and the command dispatcher. After
// every input no value of the store, the mail index or the pinboard holds a
// line break (storecheck.h).

#include "app/settings.h"
#include "app/trace.h"
#include "net/frmsok.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "storecheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

QTemporaryDir* g_dir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_dir = new QTemporaryDir();
    for (const char* box : {"in", "out", "send", "trash"})
        QDir().mkpath(g_dir->path() + QStringLiteral("/mail/") + QLatin1String(box));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    static int runs = 0;
    // Move files and the store pile up; start over now and then.
    if (++runs % 500 == 0) {
        QDir(g_dir->path()).removeRecursively();
        for (const char* box : {"in", "out", "send", "trash"})
            QDir().mkpath(g_dir->path() + QStringLiteral("/mail/") + QLatin1String(box));
    }

    qv::app::AppState state;
    state.settings.Nick = QStringLiteral("fuzz");
    state.settings.ExtServer = true;
    state.settings.Server = QStringLiteral("127.0.0.1:1");
    state.settings.AutoChat = false;
    const std::string dir = g_dir->path().toStdString();
    qv::store::TLocalStore store(dir);
    qv::store::TMailStore mail(dir + "/mail", dir);
    qv::store::TPinboard pinboard(dir);
    qv::net::TfrmSok sok(state, store);
    sok.setMailStore(&mail);
    sok.setPinboard(&pinboard);
    sok.setSignalPlayer([](int) {});

    // Byte 0: bit 7 starts in the handshake instead of the accepted state,
    // bits 0-6 with the next byte give the read size.
    const bool handshake = (data[0] & 0x80) != 0;
    sok.forceState(handshake ? qv::net::ConnState::Closed : qv::net::ConnState::Accepted,
                   data[0] & 0x03 ? qv::net::Task::Sync : qv::net::Task::Idle);
    std::size_t chunk = 1 + (std::size_t(data[0] & 0x7F) << 6) % 8190;
    std::size_t at = 1;
    while (at < size) {
        const std::size_t n = std::min(chunk, size - at);
        sok.receiveChunk(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n)));
        at += n;
        chunk = 1 + (chunk * 7 + 13) % 8190;
    }
    qvfuzz::requireNoLineBreaks(store);
    qvfuzz::requireNoLineBreaks(mail);
    qvfuzz::requireNoLineBreaks(pinboard);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The trace keeps lines across inputs; emptied so that memory held after
    // an input means a leak.
    qv::app::ClearTrace();
    return 0;
}
