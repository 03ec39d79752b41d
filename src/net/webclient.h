#pragma once

// The service's web site over HTTP: the web login whose answer is appended to
// pages opened in the browser so that the member arrives logged in, the
// member pictures, and the download of a new version for the updater.
//
// The web host, the site's fixed basic-auth pair and the public key that
// signs updates are settings (AppState::settings: webHost, webAuthUser,
// webAuthPassword, updatePublicKey).

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QFile;
class QNetworkReply;

namespace qv::app {
struct AppState;
}

namespace qv::net {

// Request settings shared by both HTTP clients.
inline constexpr const char* kWebUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr const char* kWebAccept = "text/html, */*";
inline constexpr const char* kWebLoginPath = "/base/clilogin.php3";
inline constexpr const char* kUpdatePath = "/download/qvupd.exe";
inline constexpr const char* kUpdateSignaturePath = "/download/qvupd.exe.sig";
inline constexpr const char* kUpdateFileName = "qvupd.exe";
inline constexpr const char* kPicturePath = "/images/fotos/pf";
// A download of this many bytes or fewer is no installer.
inline constexpr qint64 kMinUpdateBytes = 5000;
// What each download can be at most; a transfer that announces or delivers
// more is cancelled and fails. A member photo, the installer, its detached
// signature (64 bytes for Ed25519, 512 for RSA-4096).
inline constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
inline constexpr qint64 kMaxUpdateBytes = 128 * 1024 * 1024;
inline constexpr qint64 kMaxSignatureBytes = 16 * 1024;

// Picture names come from the server and become file names: letters,
// digits, "_", "-" and "." (not leading), at most 64 characters.
bool IsValidPictureName(const QString& name);

// Verifies a detached signature of data against a PEM public key (Ed25519,
// or RSA/ECDSA over SHA-256). False for any malformed input.
bool VerifyDetachedSignature(const QByteArray& data, const QByteArray& signature,
                             const QByteArray& publicKeyPem);
bool VerifyDetachedSignature(const unsigned char* data, qint64 size, const QByteArray& signature,
                             const QByteArray& publicKeyPem);

class TWebClient : public QObject {
    Q_OBJECT
public:
    explicit TWebClient(qv::app::AppState& app, QObject* parent = nullptr);

    // Posts the stored nickname and password to the login page and hands
    // the answer body, the WebLoginText, to done when it arrives (at most
    // timeoutMs later); any failure gives "" and is not reported.
    void WebLogin(std::function<void(const QString& loginText)> done, int timeoutMs = 30000);

    // The web host followed by path and the appended text.
    QUrl pageUrl(const QString& path, const QString& appended = {}) const;
    // "/db/matchview.php3?id=" + id + "&" + login text.
    QUrl gameUrl(const QString& gameId, const QString& loginText) const;

    // Opens a page in the user's browser; with withLogin a fresh WebLogin
    // text is appended once it arrived (a failed login opens the page
    // without it). Only http and https addresses are opened.
    void openPage(const QString& path, bool withLogin, const QString& before = {});
    void openGame(const QString& gameId);

    // Downloads a member picture into dir/name; false at once for a name
    // that may not become a file name. Emits pictureProgress while it runs
    // and pictureLoaded when done; the answer streams to a temporary file
    // that replaces the picture only when the whole answer arrived. A
    // transfer that stalls for timeoutMs or exceeds kMaxPictureBytes fails.
    bool downloadPicture(const QString& name, const QString& dir);
    void setPictureTimeout(int timeoutMs) { m_pictureTimeoutMs = timeoutMs; }

    // Where pages are opened; the default uses the desktop's URL handler.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_open = std::move(opener); }
    QNetworkAccessManager& network() { return m_nam; }

Q_SIGNALS:
    void pictureLoaded(const QString& name, bool ok);
    void pictureProgress(qint64 received, qint64 total);

private:
    qv::app::AppState& m_app;
    QNetworkAccessManager m_nam;
    std::function<bool(const QUrl&)> m_open;
    int m_pictureTimeoutMs = 30000;
};

// The updater role's download: "/download/qvupd.exe" into a file, then its
// detached signature ("/download/qvupd.exe.sig") checked against the public
// key of the settings. finished(Ok) means verified; the window then shows its
// text, waits and calls startInstaller, which refuses anything unverified.
class TUpdateDownload : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Ok, Failed };

    TUpdateDownload(qv::app::AppState& app, QObject* parent = nullptr);
    ~TUpdateDownload() override;

    // Creates (or truncates) targetPath and starts the transfer.
    void start(const QString& targetPath);
    // Starts the downloaded file once it verified; false otherwise or when
    // it cannot be started.
    bool startInstaller();
    // How the file is started; the default runs it detached.
    void setStarter(std::function<bool(const QString&)> starter) { m_start = std::move(starter); }
    // A transfer that receives nothing for this long fails; the partly
    // written file stays, but startInstaller refuses it. So does one beyond
    // kMaxUpdateBytes, or a signature beyond kMaxSignatureBytes.
    void setTimeout(int timeoutMs) { m_timeoutMs = timeoutMs; }

    QString targetPath() const { return m_target; }

Q_SIGNALS:
    // The transfer started with this announced length (-1 when unknown).
    void transferStarted(qint64 total);
    void progress(qint64 received, qint64 total);
    // The language key to show: "Downloaderfolgreich" or "downloaderr".
    void finished(qv::net::TUpdateDownload::Outcome outcome, const QString& key);

private:
    void onFileDone();
    void onSignatureDone();
    void fail();
    void tooLarge(const char* what);

    qv::app::AppState& m_app;
    QNetworkAccessManager m_nam;
    QString m_target;
    std::unique_ptr<QFile> m_file;
    QPointer<QNetworkReply> m_reply;
    qint64 m_announced = -1;
    qint64 m_written = 0;
    bool m_tooLarge = false;
    QByteArray m_signature;
    bool m_started = false;
    bool m_verified = false;
    std::function<bool(const QString&)> m_start;
    int m_timeoutMs = 120000;
};

} // namespace qv::net
