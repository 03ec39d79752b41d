/*
 * Runs one headless synchronisation with the server through the client's own session object, then
 * prints a summary. runSync parses the options and reads the password from the first line of a
 * file. It creates a QCoreApplication if none exists, lays out the data directories as the client
 * does, and loads the store, the mail store and the pinboard. It then connects the session's
 * signals to console output and to a stop function, starts the sync from the event loop and runs
 * that loop until success, failure or timeout. Only a result of 0 prints the summary.
 */
#include "commands.h"

#include "app/language.h"
#include "app/settings.h"
#include "net/frmsok.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace qvtool {
namespace {

// timeoutSeconds bounds the whole run, from the start of the event loop until it ends.
struct SyncOptions {
    QString server;
    QString nick;
    QString passwordFile;
    QString dataRoot;
    QString profile; // the client's -PROF<name>: the store lives in data<name>
    bool shortSync = false;
    int timeoutSeconds = 120;
};

// Each option takes the argument that follows it as its value, except --short. A missing value, an
// unknown argument or an empty --profile sets *error and ends parsing. Either --datadir or
// --profile must be given.
std::optional<SyncOptions> parseOptions(const Args& args, std::string* error)
{
    SyncOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return false;
            }
            out = QString::fromStdString(args[++i]);
            return true;
        };
        if (a == "--server") {
            if (!value(o.server)) return std::nullopt;
        } else if (a == "--nick") {
            if (!value(o.nick)) return std::nullopt;
        } else if (a == "--password-file") {
            if (!value(o.passwordFile)) return std::nullopt;
        } else if (a == "--datadir") {
            if (!value(o.dataRoot)) return std::nullopt;
        } else if (a == "--profile") {
            if (!value(o.profile)) return std::nullopt;
            if (o.profile.isEmpty()) {
                *error = "--profile needs a name";
                return std::nullopt;
            }
        } else if (a == "--short") {
            o.shortSync = true;
        } else if (a == "--timeout") {
            QString t;
            if (!value(t)) return std::nullopt;
            // toInt yields 0 for text that is not a number, so such a timeout fails the
            // positive-number check below.
            o.timeoutSeconds = t.toInt();
        } else {
            *error = "unknown argument '" + a + "'";
            return std::nullopt;
        }
    }
    if (o.server.isEmpty() || o.nick.isEmpty() || o.passwordFile.isEmpty() ||
        (o.dataRoot.isEmpty() && o.profile.isEmpty())) {
        *error = "--server, --nick, --password-file and --datadir or --profile are required";
        return std::nullopt;
    }
    if (o.timeoutSeconds <= 0) {
        *error = "--timeout needs a positive number of seconds";
        return std::nullopt;
    }
    return o;
}

void printLine(std::FILE* out, const QString& text)
{
    // Status texts may carry CR LF pairs of their own.
    QString t = text;
    t.remove(QLatin1Char('\r'));
    // Leading newlines are dropped so that a status prints without a blank line above it:
    // "\r\nlogged in" prints as "logged in".
    while (t.startsWith(QLatin1Char('\n')))
        t.remove(0, 1);
    std::fprintf(out, "%s\n", t.toLocal8Bit().constData());
    std::fflush(out);
}

void loadLanguage()
{
    auto& table = qv::app::Language();
    table.LoadLanguageTable(qv::app::BuiltinLanguageLines());
    const QString lang = qEnvironmentVariable("LANG");
    // A LANG starting with "de" selects table index 0; any other value, including an unset LANG,
    // selects 1.
    table.LanguageIndex = lang.startsWith(QLatin1String("de")) ? 0 : 1;
}

} // namespace

int runSync(const Args& args)
{
    std::string error;
    const auto options = parseOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "qvtool sync: %s\n", error.c_str());
        return 2;
    }
    QFile pwFile(options->passwordFile);
    if (!pwFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qvtool sync: cannot read the password file %s\n",
                     options->passwordFile.toLocal8Bit().constData());
        return 2;
    }
    // The first line; the password itself is never printed.
    const QString password =
        QString::fromUtf8(pwFile.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));

    std::unique_ptr<QCoreApplication> ownApp;
    if (!QCoreApplication::instance()) {
        // QCoreApplication needs argc and argv to stay valid for its whole lifetime, so they are
        // static and not locals.
        static int argc = 1;
        static char name[] = "qvtool";
        static char* argv[] = {name, nullptr};
        ownApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    loadLanguage();

    qv::app::AppState state;
    // The client's own layout: a profile's store and mail live in data<name>
    // and mail<name> of the data root (the client's default root when none
    // is given).
    qv::app::CommandLine layout;
    layout.profileSuffix = options->profile;
    layout.dataRoot = options->dataRoot;
    state.applyCommandLine(layout);
    QString failedDir;
    if (!state.createDirectories(&failedDir)) {
        std::fprintf(stderr, "qvtool sync: cannot create %s\n",
                     failedDir.toLocal8Bit().constData());
        return 2;
    }
    auto& s = state.settings;
    // These settings are made before buildServerList is called, so the list is built after the
    // given server and the other choices are in place.
    s.ExtServer = true;
    s.Server = options->server;
    s.Nick = options->nick;
    s.PW = password;
    s.NOPING = true;
    s.AutoChat = false;
    state.buildServerList();

    qv::store::TLocalStore store(state.dataPath().toStdString());
    const auto report = store.LoadMainData();
    // A damaged store does not stop the run: the load has started it empty and the sync goes on.
    // Only an I/O error ends the run here.
    if (report.status == qv::store::LoadReport::Status::Damaged)
        std::fprintf(stderr, "qvtool sync: the store was damaged and starts empty (kept as %s)\n",
                     report.keptAs.string().c_str());
    else if (report.status == qv::store::LoadReport::Status::Io) {
        std::fprintf(stderr, "qvtool sync: cannot read %s\n", store.storePath().string().c_str());
        return 2;
    }
    qv::store::TMailStore mail(state.mailPath().toStdString(), state.dataPath().toStdString());
    mail.load();
    qv::store::TPinboard pinboard(state.dataPath().toStdString());
    pinboard.load();

    QEventLoop loop;
    int result = -1;
    // stop keeps only the first result. A later call, for example a timeout after a lost link,
    // neither changes the code nor exits the loop again.
    const auto stop = [&](int code) {
        if (result < 0) {
            result = code;
            loop.exit(code);
        }
    };
    qv::net::TfrmSok sok(state, store);
    sok.setMailStore(&mail);
    sok.setPinboard(&pinboard);
    // The signal player is given a function that does nothing.
    sok.setSignalPlayer([](int) {});
    // The windows of a headless run: status and notices go to stdout,
    // messages to stderr, the program's end stops the run with a failure.
    QObject::connect(&sok, &qv::net::TfrmSok::statusLine, [](const qv::net::NetText& t) {
        printLine(stdout, qv::net::renderNetText(t));
    });
    QObject::connect(&sok, &qv::net::TfrmSok::statusAppend, [](const qv::net::NetText& t) {
        printLine(stdout, qv::net::renderNetText(t));
    });
    QObject::connect(&sok, &qv::net::TfrmSok::serverNotice,
                     [](const QString& t) { printLine(stdout, QStringLiteral("notice: ") + t); });
    QObject::connect(&sok, &qv::net::TfrmSok::message, [](const qv::net::NetText& t) {
        printLine(stderr, qv::net::renderNetText(t));
    });
    QObject::connect(&sok, &qv::net::TfrmSok::accountInfo, [&](const qv::net::AccountInfo& info) {
        printLine(stdout, qv::net::renderAccountLine(s.Nick, info));
    });
    // A program-end request or a refused stored login ends the run with status 1.
    QObject::connect(&sok, &qv::net::TfrmSok::terminateRequested, [&](int) { stop(1); });
    QObject::connect(&sok, &qv::net::TfrmSok::storedLoginRefused, [&] { stop(1); });
    // A headless run answers no challenge and accepts no live challenge.
    s.Live = false;

    int movesFetched = 0;
    int mailsReceived = 0;
    QObject::connect(&sok, &qv::net::TfrmSok::commandHandled,
                     [&](const QString& code, const QString&) {
                         // GSE and GWX replies are counted in movesFetched and MAS replies in
                         // mailsReceived; the counts appear only in the summary.
                         if (code == QLatin1String("GSE") || code == QLatin1String("GWX"))
                             ++movesFetched;
                         else if (code == QLatin1String("MAS"))
                             ++mailsReceived;
                     });
    // The sequence's end is not the sync's: the server may announce more
    // (NMS after a mail reply that stopped at its size), and the session
    // fetches it as jobs of their own. The run ends once the job queue has
    // stayed idle for a moment after the sequence.
    bool sequenceDone = false;
    QTimer quiet;
    quiet.setSingleShot(true);
    // Once the sequence is done and the session is idle, 300 ms must pass before the run ends. A
    // task change within that time calls checkIdle, which stops the timer unless the session is
    // idle again.
    quiet.setInterval(300);
    const auto idle = [&sok] {
        return sok.task() == qv::net::Task::Idle && sok.queuedJobs().empty();
    };
    QObject::connect(&quiet, &QTimer::timeout, [&] {
        // Idleness is tested again when the interval ends, so the run stops only if the session is
        // still idle then.
        if (idle()) stop(0);
    });
    const auto checkIdle = [&] {
        if (sequenceDone && idle())
            quiet.start();
        else
            quiet.stop();
    };
    // Until syncFinished sets sequenceDone, idleness never starts the quiet timer.
    QObject::connect(&sok, &qv::net::TfrmSok::syncFinished, [&] {
        sequenceDone = true;
        checkIdle();
    });
    QObject::connect(&sok, &qv::net::TfrmSok::taskChanged, [&](qv::net::Task) { checkIdle(); });
    QObject::connect(&sok, &qv::net::TfrmSok::endpointsExhausted, [&] {
        printLine(stderr, QStringLiteral("qvtool sync: ") +
                              qv::app::LookupText(QStringLiteral("Verbindungsfehler")));
        stop(1);
    });
    QObject::connect(&sok, &qv::net::TfrmSok::loggedInChanged, [&](bool in) {
        // A link lost after the login, with the sync unfinished.
        if (!in && result < 0) stop(1);
    });
    // The overall timeout counts from the start of the loop. If it fires after another result,
    // stop ignores it.
    QTimer::singleShot(options->timeoutSeconds * 1000, &loop, [&] {
        std::fprintf(stderr, "qvtool sync: no end of the synchronisation after %d s\n",
                     options->timeoutSeconds);
        stop(1);
    });
    // The sync is started from inside the event loop, so every connection above is already in
    // place when the session emits its first signal.
    QTimer::singleShot(0, &loop, [&] { sok.synce(options->shortSync); });
    loop.exec();

    // The link is closed whatever the result, before the exit status is returned.
    sok.trenn();
    // Any failure or timeout gives exit status 1. In the summary, the challenges are the AAN and
    // EAN lists added together.
    if (result != 0) return 1;
    std::printf(
        "summary: own games %d, watched games %d, moves fetched %d, challenges %zu, mails %d, "
        "pinboard notes %zu\n",
        store.OwnGames.count(), store.WatchedGames.count(), movesFetched,
        store.AAN.size() + store.EAN.size(), mailsReceived, pinboard.lines().size());
    std::printf("store: %s\n", store.storePath().string().c_str());
    return 0;
}

} // namespace qvtool
