#include "ui/main/clientwiring.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/frmsok.h"
#include "store/localstore.h"
#include "store/mailstore.h"
#include "store/pinboard.h"
#include "ui/main/dialogs.h"
#include "ui/main/mainwindow.h"

#include <QLabel>
#include <QSettings>

#include <exception>

namespace qv::ui {

MainRoutes::MainRoutes(TForm1& form, app::AppState& state, app::SecretStore* secrets)
    : m_form(form), m_state(state), m_secrets(secrets)
{
}

void MainRoutes::connectedChanged(bool connected)
{
    m_form.setConnected(connected);
}

void MainRoutes::showMessage(const QString& text)
{
    ShowMessage(&m_form, text);
}

bool MainRoutes::askYesNo(const QString& text)
{
    return AskYesNo(&m_form, text);
}

void MainRoutes::terminate(int code)
{
    Q_EMIT m_form.terminateRequested(code);
}

void MainRoutes::writePreferences()
{
    auto ini = m_state.openSettings();
    app::WriteReg(m_state.settings, *ini, false, m_secrets, m_state.ProfileSuffix);
}

void LoginCheckWait::start(std::function<void(bool, const QString&)> done)
{
    m_text.clear();
    m_done = std::move(done);
}

void LoginCheckWait::end(bool ok)
{
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(ok, ok ? QString() : m_text);
}

ClientWiring::ClientWiring(TForm1& form, app::AppState& state, app::SecretStore* secrets)
    : m_form(form), m_state(state), m_store(std::make_unique<store::TLocalStore>()),
      m_routes(form, state, secrets)
{
}

ClientWiring::~ClientWiring()
{
    delete m_sok;
}

net::TfrmSok* ClientWiring::connection() const
{
    return m_sok;
}

void ClientWiring::loadLists()
{
    try {
        m_store->setDataDir(m_state.dataPath().toStdString());
        const store::LoadReport report = m_store->LoadMainData();
        for (const std::string& line : report.lineErrors)
            app::WriteTrace(QStringLiteral("LoadLists: Zeile verworfen - ") + QString::fromStdString(line));
        if (report.status == store::LoadReport::Status::Damaged)
            app::WriteTrace(QStringLiteral("LoadLists: beschädigter Spielstand gesichert als ") +
                            QString::fromStdString(report.keptAs.string()));
    } catch (const std::exception& e) {
        app::WriteTrace(QStringLiteral("Exception LoadLists - ") + QString::fromUtf8(e.what()));
    }

    // Without the mail index a synchronisation would fetch the mail, drop
    // it and have the server delete it, so the index is loaded here even
    // before a mail window exists.
    try {
        m_pinboard = std::make_unique<store::TPinboard>(m_state.dataPath().toStdString());
        if (const store::StoreError err = m_pinboard->load(); err != store::StoreError::None)
            app::WriteTrace(QStringLiteral("LoadLists: Pinnwand nicht gelesen (%1)").arg(static_cast<int>(err)));
        m_mail = std::make_unique<store::TMailStore>(m_state.mailPath().toStdString(),
                                                     m_state.dataPath().toStdString());
        if (const store::StoreError err = m_mail->load(); err != store::StoreError::None)
            app::WriteTrace(QStringLiteral("LoadLists: Postindex nicht gelesen (%1)").arg(static_cast<int>(err)));
        if (!m_mail->damagedIndexKeptAs().empty())
            app::WriteTrace(QStringLiteral("LoadLists: beschädigter Postindex gesichert als ") +
                            QString::fromStdString(m_mail->damagedIndexKeptAs().string()));
    } catch (const std::exception& e) {
        app::WriteTrace(QStringLiteral("Exception LoadLists - ") + QString::fromUtf8(e.what()));
    }

    MainWindowHooks& hooks = m_form.hooks();
    hooks.pendingWork = [this] {
        PendingWork work;
        work.queuedMoves = static_cast<int>(m_store->ZAU.size());
        work.queuedAnswers = static_cast<int>(m_store->ANT.size());
        // Answering a challenge removes it from the received list.
        work.unansweredChallenges = static_cast<int>(m_store->AAN.size());
        if (m_mail) {
            work.unreadMail = m_mail->stat().newCount;
            work.outgoingMail = m_mail->stat().outCount;
        }
        return work;
    };
    hooks.saveLists = [this] {
        const store::StoreError err = m_store->save("SPJ");
        if (err != store::StoreError::None)
            app::WriteTrace(QStringLiteral("Spielstand konnte nicht gespeichert werden (%1)").arg(static_cast<int>(err)));
    };
}

void ClientWiring::createConnection()
{
    m_sok = new net::TfrmSok(m_state, *m_store);
    m_sok->setWindowRoutes(&m_routes);
    m_sok->setMailStore(m_mail.get());
    m_sok->setPinboard(m_pinboard.get());

    MainWindowHooks& hooks = m_form.hooks();
    hooks.isConnected = [this] { return m_sok && m_sok->ConnState == net::kConnAccepted; };
    hooks.connectAndSync = [this] {
        if (m_sok)
            m_sok->synce(false);
    };
    hooks.disconnect = [this] {
        if (m_sok)
            m_sok->trenn();
    };
    hooks.testLogin = [this](const QString& nick, const QString& password,
                             std::function<void(bool, const QString&)> done) {
        if (!m_sok) {
            done(false, app::LookupText(QStringLiteral("nichtverbunden")));
            return;
        }
        m_loginWait.start(std::move(done));
        m_sok->setWaitDialog(&m_loginWait);
        m_sok->setLoginCheckCredentials(nick, password);
        m_sok->Tu(net::kTaskLoginCheck);
    };
}

} // namespace qv::ui
