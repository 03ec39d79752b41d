#pragma once

// Recording fakes of the windows the connection talks to, and a fixture with
// a connection, a local store in a temporary directory and a scripted peer.

#include "netfixture.h"

#include "app/settings.h"
#include "net/frmsok.h"
#include "net/sokinterfaces.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace qv::net::test {

struct FakeStatus final : StatusSink {
    void setLine(const QString& l) override { lines.append(l); }
    void append(const QString& t) override { appended.append(t); }
    void finish() override { ++finished; }
    void close() override { ++closed; }
    QStringList lines;
    QStringList appended;
    int finished = 0;
    int closed = 0;
};

struct FakeWait final : WaitDialog {
    bool exists() const override { return open; }
    void setText(const QString& t) override { texts.append(t); }
    void keepPayload(const QString& p) override { kept = p; }
    void end(bool ok) override { results.append(ok); }
    bool open = false;
    QStringList texts;
    QString kept;
    QList<bool> results;
};

struct FakeNotice final : NoticeWindow {
    void show(const QString& t) override { shown.append(t); }
    QStringList shown;
};

struct FakeRoutes final : WindowRoutes {
    void connectedChanged(bool c) override { connected.append(c); }
    void showMessage(const QString& m) override { messages.append(m); }
    bool askYesNo(const QString& q) override
    {
        questions.append(q);
        return false;
    }
    void showAccountLine(const QString& l) override { accountLines.append(l); }
    void refreshGameList() override { ++gameListRefreshes; }
    bool showIncomingChallenges() override
    {
        ++challengeDialogs;
        return answerChallenges && challengeDialogs == 1;
    }
    void chatLine(const QString& l) override { chat.append(l); }
    void terminate(int code) override { terminated.append(code); }
    void windowCommand(const QString& code, const QString& payload) override
    {
        forwarded.append(code + payload);
    }
    void mailTemplate(const QString& name, int event, int withPgn, int chosen) override
    {
        templates.append(QStringLiteral("%1|%2|%3|%4").arg(name).arg(event).arg(withPgn).arg(chosen));
    }
    void mailTemplateInfo(int event, int templateNo, const QString& name) override
    {
        templates.append(QStringLiteral("%1|%2|%3").arg(event).arg(templateNo).arg(name));
    }
    std::optional<QString> jobArgument(int task) override
    {
        if (!jobArguments.contains(task))
            return std::nullopt;
        return jobArguments.value(task);
    }
    QList<bool> connected;
    QStringList messages;
    QStringList questions;
    QStringList accountLines;
    QStringList chat;
    QStringList forwarded;
    QStringList templates;
    // Open windows' job texts by task; a missing task is a closed window.
    QMap<int, QString> jobArguments;
    QList<int> terminated;
    int gameListRefreshes = 0;
    int challengeDialogs = 0;
    bool answerChallenges = false;
};

class SokFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        for (const char* box : {"in", "out", "send", "trash"})
            QDir(dir.path()).mkpath(QStringLiteral("mail/") + QLatin1String(box));
        dataDir = (dir.path() + QStringLiteral("/data")).toStdString();
        store = std::make_unique<qv::store::TLocalStore>(dataDir);
        mail = std::make_unique<qv::store::TMailStore>((dir.path() + QStringLiteral("/mail")).toStdString(),
                                                       dataDir);
        pinboard = std::make_unique<qv::store::TPinboard>(dataDir);

        app.settings.Nick = QStringLiteral("anna");
        app.settings.PW = QStringLiteral("geheim");
        app.settings.AutoChat = false;
        app.settings.ExtServer = true;
        app.settings.Server = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        app.buildServerList();

        sok = std::make_unique<TfrmSok>(app, *store, &clock);
        sok->setStatusSink(&status);
        sok->setWaitDialog(&wait);
        sok->setNoticeWindow(&notice);
        sok->setWindowRoutes(&routes);
        sok->setMailStore(mail.get());
        sok->setPinboard(pinboard.get());
        sok->setSignalPlayer([this](int n) { signalsPlayed.append(n); });
        sok->setLinkWait([](int) { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); });
    }

    void TearDown() override { sok.reset(); }

    // Connects (no job) and waits until the login frame reached the peer.
    void connectAndLogin()
    {
        sok->DoConnect();
        ASSERT_TRUE(waitFor([this] { return sok->ConnState == kConnAccepted && !peer.received.isEmpty(); }));
    }

    // Frame codes the peer received, e.g. "GSH", "PWA0" for short ones.
    QStringList codes(int width = 3) const
    {
        QStringList out;
        for (const QString& r : peer.received)
            out.append(r.left(width));
        return out;
    }

    QTemporaryDir dir;
    std::string dataDir;
    ScriptedPeer peer;
    FakeClock clock;
    qv::app::AppState app;
    std::unique_ptr<qv::store::TLocalStore> store;
    std::unique_ptr<qv::store::TMailStore> mail;
    std::unique_ptr<qv::store::TPinboard> pinboard;
    std::unique_ptr<TfrmSok> sok;
    FakeStatus status;
    FakeWait wait;
    FakeNotice notice;
    FakeRoutes routes;
    QList<int> signalsPlayed;
};

} // namespace qv::net::test
