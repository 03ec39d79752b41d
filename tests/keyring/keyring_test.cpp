// The client's start and login against gnome-keyring's Secret Service on a
// session bus of the test's own (see with-keyring.sh) and a real qvserver on
// loopback. Questions are answered as a person answers them: the test finds
// the shown box and types or clicks.

#include "e2efixture.h"

#include "app/language.h"
#include "app/secretstore.h"
#include "app/settings.h"
#include "net/clientsession.h"
#include "net/services.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <signal.h>

using namespace qv;
using e2e::waitFor;

namespace {

constexpr int kKeyringTimeoutMs = 4000;
const QString kNick = QStringLiteral("kbtester");

// qvserver with the demo data and one account whose password never appears
// in a file or an argument list: it goes to the server through a pipe.
class Server {
public:
    explicit Server(const QString& password) : m_password(password) {}
    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    bool start()
    {
        const QString db = m_dir.filePath(QStringLiteral("keyring.db"));
        QProcess add;
        add.start(QStringLiteral(QV_SERVER_BIN),
                  {QStringLiteral("--db"), db, QStringLiteral("--add-user"), kNick,
                   QStringLiteral("--password-file"), QStringLiteral("/dev/stdin")});
        add.write((m_password + QLatin1Char('\n')).toUtf8());
        add.closeWriteChannel();
        if (!add.waitForFinished(10000) || add.exitCode() != 0) return false;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(QV_SERVER_BIN),
                        {QStringLiteral("--db"), db, QStringLiteral("--demo"),
                         QStringLiteral("--port"), QStringLiteral("0")});
        static const QRegularExpression listening(QStringLiteral("listening on [^:]+:(\\d+)"));
        QString output;
        waitFor(
            [&] {
                output += QString::fromLocal8Bit(m_process.readAll());
                const auto m = listening.match(output);
                if (m.hasMatch()) m_port = quint16(m.captured(1).toUInt());
                return m_port != 0 || m_process.state() == QProcess::NotRunning;
            },
            20000);
        return m_port != 0;
    }
    quint16 port() const { return m_port; }

private:
    QString m_password;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

QString randomPassword()
{
    return QStringLiteral("Kr%1").arg(QRandomGenerator::global()->generate64() % 1000000000000ULL,
                                      12, 10, QLatin1Char('0'));
}

// The first shown box of type T, or null.
template <typename T> T* shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The keyring's answer to one job, waited for here (the test's own loop,
// not the client's).
app::SecretReply
runJob(const std::function<void(app::KeychainSecretStore&, app::SecretCallback)>& job)
{
    app::KeychainSecretStore store(kKeyringTimeoutMs);
    std::optional<app::SecretReply> reply;
    job(store, [&](const app::SecretReply& r) { reply = r; });
    waitFor([&] { return reply.has_value(); }, 3 * kKeyringTimeoutMs);
    return reply.value_or(app::SecretReply{});
}

app::SecretReply readLogin(const QString& profile)
{
    return runJob([&](app::KeychainSecretStore& s, app::SecretCallback done) {
        s.read(app::LoginSecretKey(profile), nullptr, done);
    });
}

app::SecretReply writeLogin(const QString& profile, const QString& value)
{
    return runJob([&](app::KeychainSecretStore& s, app::SecretCallback done) {
        s.write(app::LoginSecretKey(profile), value, nullptr, done);
    });
}

// Locks the login collection as a screen lock or a "lock keyring" click does.
bool lockKeyring()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                           QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    QList<QDBusObjectPath> objects{
        QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))};
    const QDBusMessage reply = service.call(QStringLiteral("Lock"), QVariant::fromValue(objects));
    return reply.type() == QDBusMessage::ReplyMessage;
}

struct KeyringTest : ::testing::Test {
    QTemporaryDir dir;
    QString password = randomPassword();
    Server server{password};
    const QString profile = QStringLiteral("kr");

    void SetUp() override { ASSERT_TRUE(server.start()); }

    QString ini() const { return dir.filePath(QStringLiteral("quorvel.ini")); }
    QStringList args() const
    {
        return {QStringLiteral("-PROF") + profile, QStringLiteral("-DEBUG"),
                QStringLiteral("--datadir"), dir.path()};
    }
    // A member's profile: nick, language, connect at start.
    void writeProfile(int lang = 1)
    {
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Option/Nick"), kNick);
        s.setValue(QStringLiteral("Option/lang"), lang);
        s.setValue(QStringLiteral("Option/ExtServer"), 1);
        s.setValue(QStringLiteral("Option/Server"),
                   QStringLiteral("127.0.0.1:%1").arg(server.port()));
        s.setValue(QStringLiteral("Option/NOPING"), 1);
        s.setValue(QStringLiteral("Option/AutoChat"), 0);
        s.setValue(QStringLiteral("Sync/beimstart"), 1);
        for (const char* kind : {"Zug", "Remis", "Ende", "Anfrage", "Post", "Live", "Erinnerung"})
            s.setValue(QStringLiteral("Notify/") + QLatin1String(kind), 0);
    }

    // One start of the client, as far as the tests follow it.
    struct Run {
        app::AppState state;
        app::KeychainSecretStore secrets{kKeyringTimeoutMs};
        std::unique_ptr<ui::TForm1> form;
        std::unique_ptr<QSignalSpy> terminate;
        bool loggedIn() const
        {
            return form && form->session() && form->session()->session().isLoggedIn();
        }
        ~Run()
        {
            if (form && form->isConnected()) Q_EMIT form->disconnectRequested();
            form.reset();
            app::Language().LanguageIndex = 0;
        }
    };
    std::unique_ptr<Run> start()
    {
        auto run = std::make_unique<Run>();
        run->state.iniPath = ini();
        run->form.reset(ui::StartClient(run->state, run->secrets, args()));
        run->terminate =
            std::make_unique<QSignalSpy>(run->form.get(), &ui::TForm1::terminateRequested);
        run->form->show();
        return run;
    }

    // Types into the shown password prompt and presses OK.
    static bool answerPrompt(const QString& text)
    {
        if (!waitFor([] { return shown<QInputDialog>() != nullptr; }, 3 * kKeyringTimeoutMs))
            return false;
        QInputDialog* prompt = shown<QInputDialog>();
        prompt->setTextValue(text);
        prompt->accept();
        return true;
    }
    // The text of the shown message box after pressing its OK button.
    static std::optional<QString> answerBox()
    {
        if (!waitFor([] { return shown<QMessageBox>() != nullptr; }, 3 * kKeyringTimeoutMs))
            return std::nullopt;
        QMessageBox* box = shown<QMessageBox>();
        const QString text = box->text();
        box->button(QMessageBox::Ok)->click();
        return text;
    }

    // No file the client wrote holds the password.
    void expectNoPasswordInFiles()
    {
        const QByteArray secret = password.toUtf8();
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            EXPECT_FALSE(f.readAll().contains(secret)) << f.fileName().toStdString();
            ++files;
        }
        EXPECT_GT(files, 1); // the settings and the trace at least
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("debug.log"))));
        QFile cmdline(QStringLiteral("/proc/self/cmdline"));
        ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
        EXPECT_FALSE(cmdline.readAll().contains(secret));
    }
};

TEST_F(KeyringTest, FirstLoginStoresThePasswordAndTheNextStartConnectsWithoutAsking)
{
    writeProfile();
    {
        // Nothing stored yet: the client asks instead of logging in with an
        // empty password, and keeps what the server accepted.
        auto run = start();
        ASSERT_TRUE(answerPrompt(password));
        ASSERT_TRUE(waitFor([&] { return run->loggedIn(); }, 15000));
        EXPECT_EQ(shown<QMessageBox>(), nullptr); // the keyring works: no notice
        ASSERT_TRUE(waitFor([&] { return readLogin(profile).value.has_value(); }, 10000));
        EXPECT_EQ(readLogin(profile).value, password);
        EXPECT_EQ(run->terminate->count(), 0);
    }
    {
        auto run = start();
        bool asked = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { asked = asked || shown<QInputDialog>() || shown<QMessageBox>(); });
        watch.start(5);
        ASSERT_TRUE(waitFor([&] { return run->loggedIn(); }, 15000));
        EXPECT_FALSE(asked);
        EXPECT_EQ(run->state.settings.Nick, kNick);
        EXPECT_EQ(run->terminate->count(), 0);
    }
    EXPECT_EQ(QSettings(ini(), QSettings::IniFormat).value(QStringLiteral("Option/PW")).toString(),
              QString());
    expectNoPasswordInFiles();
}

TEST_F(KeyringTest, LockedKeyringFallsBackToAskingWithOneNoticeInTheMembersLanguage)
{
    // A locked collection hides its items from a read (nothing stored, as
    // far as the client can tell) and refuses a write, which is where the
    // member learns why the password is asked for.
    writeProfile(2); // English
    ASSERT_TRUE(writeLogin(profile, password).ok);
    ASSERT_TRUE(lockKeyring());
    ASSERT_FALSE(writeLogin(profile, password).ok);
    {
        auto run = start();
        ASSERT_TRUE(answerPrompt(password));
        ASSERT_TRUE(waitFor([&] { return run->loggedIn(); }, 15000));
        const std::optional<QString> notice = answerBox();
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->startsWith(QStringLiteral("No keyring (Secret Service) available")))
            << notice->toStdString();
        EXPECT_EQ(run->terminate->count(), 0);
    }
    {
        // Still locked: asked again, without the notice the member has seen.
        auto run = start();
        bool noticed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { noticed = noticed || shown<QMessageBox>(); });
        watch.start(5);
        ASSERT_TRUE(answerPrompt(password));
        ASSERT_TRUE(waitFor([&] { return run->loggedIn(); }, 15000));
        // The keyring's refusal of the second store comes and goes unseen.
        QTest::qWait(1500);
        EXPECT_FALSE(noticed);
        EXPECT_EQ(run->terminate->count(), 0);
    }
    expectNoPasswordInFiles();
}

TEST_F(KeyringTest, AKeyringThatDoesNotAnswerHoldsTheStartOnlyUntilItsTimeOut)
{
    writeProfile();
    ASSERT_TRUE(writeLogin(profile, password).ok);
    // The daemon stops answering, as behind an unlock prompt nobody sees.
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(
        QStringLiteral("org.freedesktop.secrets"));
    ASSERT_TRUE(pid.isValid());
    ASSERT_EQ(::kill(pid_t(pid.value()), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid_t(pid.value())};

    QElapsedTimer clock;
    clock.start();
    auto run = start();
    EXPECT_TRUE(run->form->isVisible());
    const std::optional<QString> notice = answerBox();
    ASSERT_TRUE(notice.has_value());
    EXPECT_GE(clock.elapsed(), kKeyringTimeoutMs - 500);
    EXPECT_LT(clock.elapsed(), kKeyringTimeoutMs + 5000);
    EXPECT_TRUE(notice->contains(QStringLiteral("Der Schlüsselbund antwortet nicht.")))
        << notice->toStdString();
    ASSERT_TRUE(answerPrompt(password));
    ASSERT_TRUE(waitFor([&] { return run->loggedIn(); }, 15000));
    EXPECT_EQ(run->terminate->count(), 0);
}

TEST_F(KeyringTest, TypoAtThePromptAsksAgainAndKeepsTheNickname)
{
    writeProfile();
    auto run = start();
    ASSERT_TRUE(answerPrompt(password + QStringLiteral("x")));
    // The server refuses: the member reads why and is asked again.
    const std::optional<QString> refused = answerBox();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused,
              app::LookupText(QStringLiteral("erranm"))
                  .replace(QLatin1String("%s"), app::LookupText(QStringLiteral("pwfehler"))));
    EXPECT_EQ(run->state.settings.Nick, kNick);
    ASSERT_TRUE(answerPrompt(password));
    ASSERT_TRUE(waitFor([&] { return run->loggedIn(); }, 15000));
    EXPECT_EQ(run->terminate->count(), 0);
    EXPECT_EQ(
        QSettings(ini(), QSettings::IniFormat).value(QStringLiteral("Option/Nick")).toString(),
        kNick);
    ASSERT_TRUE(waitFor([&] { return readLogin(profile).value == password; }, 10000));
}

TEST_F(KeyringTest, RefusedStoredLoginIsExplainedBeforeTheProgramEnds)
{
    writeProfile();
    ASSERT_TRUE(writeLogin(profile, QStringLiteral("veraltet")).ok);
    auto run = start();
    ASSERT_TRUE(waitFor([] { return shown<QMessageBox>() != nullptr; }, 15000));
    // Nothing ends while the member has not read the notice.
    QTest::qWait(200);
    EXPECT_EQ(run->terminate->count(), 0);
    EXPECT_EQ(shown<QInputDialog>(), nullptr);
    const std::optional<QString> notice = answerBox();
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(*notice, app::LookupText(QStringLiteral("udatfail")));
    ASSERT_TRUE(waitFor([&] { return run->terminate->count() == 1; }, 5000));
    EXPECT_TRUE(QSettings(ini(), QSettings::IniFormat)
                    .value(QStringLiteral("Option/Nick"))
                    .toString()
                    .isEmpty());
    ASSERT_TRUE(waitFor([&] { return !readLogin(profile).value.has_value(); }, 10000));
}

} // namespace
