#pragma once

// The connection form and the local store as the main window sees them
// until the windows that own each route exist: messages and questions go
// through the shell's dialogs, the status line shows the link, the
// welcome dialog's login check runs job 1.

#include "net/sokinterfaces.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace qv::app {
struct AppState;
class SecretStore;
} // namespace qv::app
namespace qv::net {
class TfrmSok;
}
namespace qv::store {
class TLocalStore;
class TMailStore;
class TPinboard;
} // namespace qv::store

namespace qv::ui {

class TForm1;

class MainRoutes final : public net::WindowRoutes {
public:
    MainRoutes(TForm1& form, app::AppState& state, app::SecretStore* secrets);
    void connectedChanged(bool connected) override;
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    void terminate(int code) override;
    void writePreferences() override;

private:
    TForm1& m_form;
    app::AppState& m_state;
    app::SecretStore* m_secrets;
};

// The wait dialog of the welcome dialog's login check: ends by calling back.
class LoginCheckWait final : public net::WaitDialog {
public:
    void start(std::function<void(bool, const QString&)> done);
    bool exists() const override { return static_cast<bool>(m_done); }
    void setText(const QString& text) override { m_text = text; }
    void end(bool ok) override;

private:
    std::function<void(bool, const QString&)> m_done;
    QString m_text;
};

// Owns what the start creates for the main window: the local store, the
// connection form and their routes; installs the main window's hooks.
class ClientWiring {
public:
    ClientWiring(TForm1& form, app::AppState& state, app::SecretStore* secrets);
    ~ClientWiring();

    // Loads "schach.dat", the pinboard and the mail index; a failure is
    // traced and the start goes on.
    void loadLists();
    // Creates the connection form and connects the main window to it.
    void createConnection();

    store::TLocalStore& store() { return *m_store; }
    // Null until loadLists() ran.
    store::TMailStore* mailStore() const { return m_mail.get(); }
    store::TPinboard* pinboard() const { return m_pinboard.get(); }
    net::TfrmSok* connection() const;

private:
    TForm1& m_form;
    app::AppState& m_state;
    std::unique_ptr<store::TLocalStore> m_store;
    std::unique_ptr<store::TMailStore> m_mail;
    std::unique_ptr<store::TPinboard> m_pinboard;
    MainRoutes m_routes;
    LoginCheckWait m_loginWait;
    QPointer<net::TfrmSok> m_sok;
};

} // namespace qv::ui
