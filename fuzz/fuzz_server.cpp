// Frames from a logged-in member to qvserver, as a session sends them: the
// server runs on its own thread with the demo data, a blocking client feeds
// it each input (cut into frames at line breaks, or as raw bytes when the
// first byte is odd, which exercises the frame reader) and then asks for
// the challenge lists. The server must answer that within 20 seconds (the
// machine may be busy); a link the server closed, and every link after raw
// bytes, is opened again with a fresh login.

#include "accounts.h"
#include "database.h"
#include "gameserver.h"
#include "leanclient.h"
#include "servclock.h"
#include "wire.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace qv::server;

namespace {

struct Server {
    QTemporaryDir dir;
    QThread thread;
    QObject* context = nullptr;
    ServerClock clock;
    std::unique_ptr<Database> db;
    std::unique_ptr<GameServer> server;
    std::uint16_t port = 0;

    Server()
    {
        clock.set(1'800'000'000);
        context = new QObject;
        context->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            context,
            [this] {
                db = std::make_unique<Database>();
                db->open(dir.filePath(QStringLiteral("server.db")).toStdString());
                createDemoData(*db, clock, 1000);
                ServerOptions options;
                options.maxSessionsPerAddress = 5000;
                server = std::make_unique<GameServer>(*db, clock, options);
                server->listen(QHostAddress::LocalHost, 0);
                port = server->port();
            },
            Qt::BlockingQueuedConnection);
    }
};

Server* g_server = nullptr;
std::unique_ptr<LeanClient> g_client;

bool connectClient()
{
    g_client = std::make_unique<LeanClient>();
    if (!g_client->connectTo("127.0.0.1", g_server->port) || !g_client->handshake()) return false;
    return g_client->login("demo1", "demo1").rfind("COK", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_server = new Server;
    if (!connectClient()) {
        std::fprintf(stderr, "fuzz_server: no login\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 16384) return 0;
    const std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        g_client->sendRaw(in);
    } else {
        std::size_t from = 0;
        int frames = 0;
        while (from <= in.size() && frames < 16) {
            std::size_t to = in.find('\n', from);
            if (to == std::string::npos) to = in.size();
            const std::string frame = in.substr(from, std::min<std::size_t>(to - from, 8192));
            if (!frame.empty()) {
                g_client->sendRaw(frameBytes(frame));
                ++frames;
            }
            from = to + 1;
        }
    }
    // Whatever came before, the server still answers (or has closed the link).
    const auto reply = g_client->request("GAN", "ANE", 20000);
    if (reply.empty() && (data[0] & 1) == 0 && !g_client->waitClosed(100)) {
        std::fprintf(stderr, "fuzz_server: no answer within 20 s\n");
        std::abort();
    }
    // Raw bytes may leave half a frame in the server's reader, which would
    // swallow the next input: they always end with a fresh link.
    if (reply.empty() || (data[0] & 1) != 0) {
        if (!connectClient()) {
            std::fprintf(stderr, "fuzz_server: no login after a closed link\n");
            std::abort();
        }
    }
    return 0;
}
