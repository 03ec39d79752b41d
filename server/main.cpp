/*
 * Reads the command line into server and web options, checks them, then raises the open-descriptor
 * limit and splits it between web connections and game sessions. With the database open,
 * --add-user or --load-users does its one task and exits without serving; otherwise --demo may
 * seed data first. The game server, and the web side if --web-port was given, then listen on the
 * same address while the Qt event loop runs. SIGINT or SIGTERM only sets a flag, which a timer
 * polls to quit the loop, so objects are destroyed normally and the database closes.
 */
#include "accounts.h"
#include "database.h"
#include "gameserver.h"
#include "net/protocol.h"
#include "servclock.h"
#include "webside.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Printed to stdout for --help, and to stderr with exit code 2 for an unknown argument or a failed
// check.
constexpr const char* kUsage =
    "Usage: qvserver --db FILE [--port N] [--demo] [--listen ADDR] [--verbose] [LIMITS]\n"
    "       qvserver --db FILE --add-user NICK --password-file F [--admin]\n"
    "       qvserver --db FILE --load-users N [--iterations K]\n\n"
    "The Quorvel reference game server. It keeps accounts, correspondence games,\n"
    "conditional move sequences, challenges, mail, pinboard notes and chat in an\n"
    "SQLite database and speaks the game protocol on a TCP port (default 9877,\n"
    "loopback only unless --listen names another address). --demo creates the\n"
    "accounts demo1, demo2 and demo3 (password = nick) with games, mails and notes.\n"
    "--add-user creates an account whose password is the first line of F;\n"
    "--load-users creates load001.. (password \"lasttest\") for the load run.\n"
    "QVSERVER_CLOCK=<seconds since the epoch> starts the server's clock at that time.\n\n"
    "Limits (defaults in brackets):\n"
    "  --max-per-address N     sessions from one address [50]\n"
    "  --logins-per-address N  logins from one address waiting for their check [8]\n"
    "  --mails-per-day N       mails a member may send in 24 hours [2000]\n"
    "  --notes-per-day N       pinboard notes a member may post in 24 hours [20]\n"
    "  --say-burst N           chat lines a member may send at once [20] ...\n"
    "  --say-interval-ms N     ... and then one per N milliseconds [1000]; 0: no limit\n\n"
    "Web side (HTTP on the same address; off unless --web-port is given):\n"
    "  --web-port N            port of the web side (0: a free one)\n"
    "  --web-root DIR          files: DIR/images/fotos/pf<name>.jpg, DIR/download/qvupd.exe(.sig)\n"
    "  --web-connections N     web connections at once [256, at most a quarter of the "
    "descriptors]\n"
    "  --web-per-address N     web connections from one address [16]\n"
    "  --new-version           the login reply announces a newer client version\n";

// Written only by the signal handler and read only by the timer below; volatile sig_atomic_t is
// the type a handler may safely store to.
volatile std::sig_atomic_t g_stop = 0;

// Only stores the flag; quitting the event loop happens later in ordinary code, not inside the
// handler.
void onSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string dbPath;
    std::string listenAddr = "127.0.0.1";
    std::string addUser;
    std::string passwordFile;
    int port = qv::net::protocol::kBasePort;
    int loadUsers = 0;
    int iterations = 0;
    bool demo = false;
    bool admin = false;
    bool verbose = false;
    qv::server::ServerOptions options;
    qv::server::WebOptions web;
    // Any negative value leaves the web side off; only 0 and above start it, so the check below
    // bounds it only from above.
    int webPort = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as this option's value and advances i past it; a missing
        // value ends the process with code 2 at once.
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qvserver: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--db") {
            dbPath = value("--db");
        } else if (a == "--port") {
            // atoi yields 0 for text that is not a number; port 0 lets the system choose, and the
            // listening line reports the chosen port through server.port().
            port = std::atoi(value("--port").c_str());
        } else if (a == "--listen") {
            listenAddr = value("--listen");
        } else if (a == "--demo") {
            demo = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else if (a == "--add-user") {
            addUser = value("--add-user");
        } else if (a == "--password-file") {
            passwordFile = value("--password-file");
        } else if (a == "--admin") {
            admin = true;
        } else if (a == "--load-users") {
            loadUsers = std::atoi(value("--load-users").c_str());
        } else if (a == "--max-per-address") {
            options.maxSessionsPerAddress = std::atoi(value("--max-per-address").c_str());
        } else if (a == "--logins-per-address") {
            options.maxWaitingLoginsPerAddress = std::atoi(value("--logins-per-address").c_str());
        } else if (a == "--mails-per-day") {
            options.mailsPerDay = std::atoll(value("--mails-per-day").c_str());
        } else if (a == "--notes-per-day") {
            options.notesPerDay = std::atoll(value("--notes-per-day").c_str());
        } else if (a == "--web-port") {
            webPort = std::atoi(value("--web-port").c_str());
        } else if (a == "--web-root") {
            web.root = value("--web-root");
        } else if (a == "--say-burst") {
            options.sayBurst = std::atoi(value("--say-burst").c_str());
        } else if (a == "--say-interval-ms") {
            options.sayIntervalMs = std::atoi(value("--say-interval-ms").c_str());
        } else if (a == "--web-connections") {
            web.maxConnections = std::atoi(value("--web-connections").c_str());
        } else if (a == "--web-per-address") {
            web.maxPerAddress = std::atoi(value("--web-per-address").c_str());
        } else if (a == "--new-version") {
            options.announceNewVersion = true;
        } else if (a == "--iterations") {
            iterations = std::atoi(value("--iterations").c_str());
        } else {
            std::fprintf(stderr, "qvserver: unknown argument '%s'\n\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Limits set to zero or below by a mistyped number fail here, e.g. "--say-burst x" gives 0,
    // which is under 1, so the usage is printed.
    if (dbPath.empty() || port < 0 || port > 65535 || webPort > 65535 ||
        options.maxSessionsPerAddress < 1 || options.maxWaitingLoginsPerAddress < 1 ||
        options.mailsPerDay < 0 || options.notesPerDay < 0 || options.sayBurst < 1 ||
        options.sayIntervalMs < 0 || web.maxConnections < 1 || web.maxPerAddress < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Descriptors: take all the system allows, and keep a share of them for
    // the members' game links whatever the web side is asked to carry.
    {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            // Raises the soft limit to the hard one, then reads it back, because setrlimit may
            // fail and the split below must use the limit actually in force.
            if (limit.rlim_cur < limit.rlim_max) {
                limit.rlim_cur = limit.rlim_max;
                setrlimit(RLIMIT_NOFILE, &limit);
                getrlimit(RLIMIT_NOFILE, &limit);
            }
            constexpr long long kReserve = 64; // database, logs, listeners, accept slack
            // An unlimited descriptor count is treated as 1 << 20 so the arithmetic stays finite.
            const long long fds =
                limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : static_cast<long long>(limit.rlim_cur);
            // Worked example with 1024 descriptors: (1024 - 64) / 4 = 240, so a web limit of 256
            // drops to 240; game sessions then get at most 1024 - 64 - 240 = 720. The floors of 8
            // and 16 keep both sides usable on very small limits.
            const long long forWeb = std::max(8LL, (fds - kReserve) / 4);
            web.maxConnections = static_cast<int>(std::min<long long>(web.maxConnections, forWeb));
            const long long forGame = std::max(16LL, fds - kReserve - web.maxConnections);
            options.maxSessions =
                static_cast<int>(std::min<long long>(options.maxSessions, forGame));
        }
    }

    QCoreApplication app(argc, argv);
    qv::server::Database db;
    qv::server::ServerClock clock;
    // Scripted tests start the server at a known time (seconds since the epoch).
    if (const qint64 fixed = qgetenv("QVSERVER_CLOCK").toLongLong(); fixed > 0) clock.set(fixed);
    // Any std::exception from opening the database or the setup tasks ends the process with code
    // 1, naming the database file.
    try {
        db.open(dbPath);
        // --add-user wins over --load-users and --demo and never starts the server.
        if (!addUser.empty()) {
            QFile f(QString::fromStdString(passwordFile));
            if (passwordFile.empty() || !f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "qvserver: --add-user needs a readable --password-file\n");
                return 2;
            }
            // Only the first line of the file counts, trimmed, so a trailing newline is not part
            // of the password; an empty result is refused below.
            const std::string password = QString::fromUtf8(f.readLine()).trimmed().toStdString();
            qv::server::NewAccount account;
            account.nick = addUser;
            account.password = password;
            account.admin = admin;
            if (password.empty() || !qv::server::createAccount(db, account)) {
                std::fprintf(stderr,
                             "qvserver: cannot create '%s' (invalid, taken or empty password)\n",
                             addUser.c_str());
                return 1;
            }
            std::printf("qvserver: account %s created\n", addUser.c_str());
            return 0;
        }
        if (loadUsers > 0) {
            qv::server::createLoadData(db, clock, loadUsers, iterations);
            std::printf("qvserver: %d load accounts created\n", loadUsers);
            return 0;
        }
        // The success line depends on createDemoData's return value, while the account hint is
        // printed whenever --demo is given.
        if (demo && qv::server::createDemoData(db, clock))
            std::printf("qvserver: demo data created\n");
        if (demo) std::printf("qvserver: demo accounts demo1, demo2, demo3 (password = nick)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvserver: database %s: %s\n", dbPath.c_str(), e.what());
        return 1;
    }

    QHostAddress address;
    // The listen address is checked only once serving is certain, so the one-shot tasks above run
    // even with an unusable --listen.
    if (!address.setAddress(QString::fromStdString(listenAddr))) {
        std::fprintf(stderr, "qvserver: --listen needs an IP address, not '%s'\n",
                     listenAddr.c_str());
        return 2;
    }
    options.verbose = verbose;
    qv::server::GameServer server(db, clock, options);
    if (!server.listen(address, static_cast<quint16>(port))) {
        std::fprintf(stderr, "qvserver: cannot listen on %s:%d: %s\n", listenAddr.c_str(), port,
                     server.errorString().toLocal8Bit().constData());
        return 1;
    }
    std::printf("qvserver: listening on %s:%d (accept queue %d)\n", listenAddr.c_str(),
                server.port(), server.listenBacklog());
    // Owned here so the web side lives until app.exec returns and is destroyed before the
    // database.
    std::unique_ptr<qv::server::WebSide> webSide;
    if (webPort >= 0) {
        webSide = std::make_unique<qv::server::WebSide>(db, web);
        if (!webSide->listen(address, static_cast<quint16>(webPort))) {
            std::fprintf(stderr, "qvserver: cannot listen on %s:%d for the web side: %s\n",
                         listenAddr.c_str(), webPort,
                         webSide->errorString().toLocal8Bit().constData());
            return 1;
        }
        std::printf("qvserver: web side on http://%s:%d\n", listenAddr.c_str(), webSide->port());
        // The effective limits after the descriptor split, printed only when the web side runs.
        std::printf("qvserver: at most %d sessions and %d web connections\n", options.maxSessions,
                    web.maxConnections);
    }
    // Flushes the startup lines before the event loop blocks, so a pipe or log file reading stdout
    // sees them at once.
    std::fflush(stdout);

    // A stop signal ends the event loop so that the database closes cleanly.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Polls the flag every 200 ms, so a stop takes effect within about that time; exec then
    // returns and the destructors shut down the servers and the database.
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &app, [] {
        if (g_stop) QCoreApplication::quit();
    });
    stopCheck.start(200);
    return app.exec();
}
