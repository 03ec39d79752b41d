/*
 * Talks HTTP to the web site and checks downloads with OpenSSL. Every request starts from
 * webRequest, and every URL is the trimmed web host with a path appended. TWebClient posts the
 * login form with basic auth; its answer text is appended to page addresses, which go to the
 * injected opener. It also streams member pictures into a QSaveFile with a size cap.
 * TUpdateDownload works in two phases: it streams the installer into a file, then collects the
 * detached signature in memory, maps the file and verifies it, and it sets m_verified only if
 * every check passed, so startInstaller refuses anything else.
 */
#include "net/webclient.h"

#include "app/settings.h"
#include "app/trace.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrlQuery>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace qv::net {
namespace {

QNetworkRequest webRequest(const QUrl& url)
{
    QNetworkRequest req(url);
    req.setRawHeader("Accept", kWebAccept);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kWebUserAgent));
    // Follows redirects except those that would move from https to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    return req;
}

QString hostBase(const qv::app::AppState& app)
{
    QString host = app.settings.webHost.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

bool openInBrowser(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Any other scheme, such as file or a custom one from the host setting, returns false without
    // opening anything.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return QDesktopServices::openUrl(url);
}

} // namespace

bool IsValidPictureName(const QString& name)
{
    // The first character may not be '.', and the whole name is 1 to 64 characters. The ".." check
    // also refuses names like "a..b", which the pattern alone accepts.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,63}$"));
    return re.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

bool VerifyDetachedSignature(const QByteArray& data, const QByteArray& signature,
                             const QByteArray& publicKeyPem)
{
    return VerifyDetachedSignature(reinterpret_cast<const unsigned char*>(data.constData()),
                                   data.size(), signature, publicKeyPem);
}

bool VerifyDetachedSignature(const unsigned char* data, qint64 size, const QByteArray& signature,
                             const QByteArray& publicKeyPem)
{
    // A negative size, or a null pointer with bytes claimed, is refused. Zero bytes with a null
    // pointer are allowed and verified as an empty message.
    if (size < 0 || (size > 0 && !data)) return false;
    if (publicKeyPem.trimmed().isEmpty() || signature.isEmpty()) return false;
    // Each OpenSSL object is owned by a unique_ptr with its free function, so every early return
    // below releases what was made so far.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())), &BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) return false;
    // Ed25519 and Ed448 sign the message itself and need a null digest; every other key type is
    // verified over SHA-256.
    const int type = EVP_PKEY_get_base_id(key.get());
    const EVP_MD* md =
        (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(
               ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               std::size_t(signature.size()), size > 0 ? data : nullptr, std::size_t(size)) == 1;
}

// --- TWebClient ---------------------------------------------------------------

TWebClient::TWebClient(qv::app::AppState& app, QObject* parent)
    : QObject(parent), m_app(app), m_open(openInBrowser)
{
    // The site keeps its session in cookies between the login and the pictures.
    m_nam.setCookieJar(new QNetworkCookieJar(&m_nam));
}

void TWebClient::WebLogin(std::function<void(const QString&)> done, int timeoutMs)
{
    qv::app::TraceScope scope(QStringLiteral("TfrmSok.WebLogin"));
    QNetworkRequest req = webRequest(QUrl(hostBase(m_app) + QLatin1String(kWebLoginPath)));
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QByteArray("application/x-www-form-urlencoded"));
    const QByteArray pair =
        (m_app.settings.webAuthUser + QLatin1Char(':') + m_app.settings.webAuthPassword).toUtf8();
    // The basic-auth pair comes from the settings webAuthUser and webAuthPassword; the member's
    // own nickname and password travel in the form body below.
    req.setRawHeader("Authorization", "Basic " + pair.toBase64());
    // The password and the site's pair go to the web host only: a redirect
    // to another host (or scheme or port) would carry both there again.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    // The transfer timeout aborts the reply when no data moves for timeoutMs, which ends in
    // finished with an error.
    req.setTransferTimeout(timeoutMs);

    // Field order as the site expects it; values percent-encoded.
    QByteArray body = "anmelden=1&login=" + QUrl::toPercentEncoding(m_app.settings.Nick) +
                      "&password=" + QUrl::toPercentEncoding(m_app.settings.PW);

    QNetworkReply* reply = m_nam.post(req, body);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        QString text;
        // Any network or HTTP error leaves text empty, so openPage and openGame still open their
        // page, just without a login appended.
        if (reply->error() == QNetworkReply::NoError) text = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        if (done) done(text);
    });
}

QUrl TWebClient::pageUrl(const QString& path, const QString& appended) const
{
    // Parsed tolerantly because the appended text, such as the raw login answer, is not
    // percent-encoded here.
    return QUrl(hostBase(m_app) + path + appended, QUrl::TolerantMode);
}

QUrl TWebClient::gameUrl(const QString& gameId, const QString& loginText) const
{
    // Only the game id is percent-encoded; the login text follows the '&' exactly as the server
    // sent it.
    return pageUrl(QStringLiteral("/db/matchview.php3?id="),
                   QString::fromLatin1(QUrl::toPercentEncoding(gameId)) + QLatin1Char('&') +
                       loginText);
}

void TWebClient::openPage(const QString& path, bool withLogin, const QString& before)
{
    if (!withLogin) {
        m_open(pageUrl(path, before));
        return;
    }
    // Opens asynchronously once WebLogin answers; the lambda holds this, so the client must
    // outlive the login request.
    WebLogin([this, path, before](const QString& login) { m_open(pageUrl(path, before + login)); });
}

void TWebClient::openGame(const QString& gameId)
{
    WebLogin([this, gameId](const QString& login) { m_open(gameUrl(gameId, login)); });
}

bool TWebClient::downloadPicture(const QString& name, const QString& dir)
{
    if (!IsValidPictureName(name)) return false;
    QNetworkRequest req = webRequest(pageUrl(QLatin1String(kPicturePath), name));
    req.setTransferTimeout(m_pictureTimeoutMs);
    // Creates dir with any missing parents before the QSaveFile opens a temporary file in it.
    QDir().mkpath(dir);
    // Streams to a temporary file beside the picture, which replaces it only
    // when the whole answer arrived and fitted.
    auto file = std::make_shared<QSaveFile>(QDir(dir).filePath(name));
    // If the open fails, the state starts as failed. The request still runs, but nothing is
    // written and pictureLoaded reports false.
    const bool opened = file->open(QIODevice::WriteOnly);
    QNetworkReply* reply = m_nam.get(req);
    // Shared by the three lambdas: bytes received so far and whether the transfer has been given
    // up.
    auto state = std::make_shared<std::pair<qint64, bool>>(0, !opened); // written, failed
    const auto take = [reply, file, state, name] {
        // Once failed or aborted, later readyRead calls and the final call from finished do
        // nothing.
        if (state->second || !reply->isOpen()) return;
        const QByteArray part = reply->readAll();
        state->first += part.size();
        // Counts every received byte, so a server that sends more than kMaxPictureBytes (4 MiB,
        // 4194304) is stopped even without a Content-Length header.
        if (state->first > kMaxPictureBytes) {
            qv::app::WriteTrace(QStringLiteral("Bild zu gross, abgebrochen: ") + name);
            state->second = true;
            reply->abort();
            return;
        }
        if (file->write(part) != part.size()) {
            state->second = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, state, name] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A Content-Length above the cap aborts before any body is read.
        if (!state->second && length.isValid() && length.toLongLong() > kMaxPictureBytes) {
            qv::app::WriteTrace(QStringLiteral("Bild zu gross, abgebrochen: ") + name);
            state->second = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, take);
    connect(reply, &QNetworkReply::downloadProgress, this, &TWebClient::pictureProgress);
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, state, name, take] {
        reply->deleteLater();
        // Reads the last buffered bytes only on success; after an error the data is discarded.
        if (reply->error() == QNetworkReply::NoError) take();
        const bool ok =
            !state->second && reply->error() == QNetworkReply::NoError && file->commit();
        if (!ok) file->cancelWriting();
        Q_EMIT pictureLoaded(name, ok);
    });
    // True means the request was started, not that the picture arrived; the outcome comes with
    // pictureLoaded.
    return true;
}

// --- TUpdateDownload --------------------------------------------------------

TUpdateDownload::TUpdateDownload(qv::app::AppState& app, QObject* parent)
    : QObject(parent), m_app(app), m_start([](const QString& path) {
          // Adds the owner's execute permission before starting, for file systems where a
          // downloaded file is not executable.
          QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                          QFileDevice::ExeUser);
          return QProcess::startDetached(path, {});
      })
{}

// Defaulted here, where QFile is a complete type, because the header only declares QFile for the
// unique_ptr member.
TUpdateDownload::~TUpdateDownload() = default;

void TUpdateDownload::start(const QString& targetPath)
{
    // Every flag is reset, so a second start does not inherit the size, verification or signature
    // state of an earlier download.
    m_target = targetPath;
    m_verified = false;
    m_started = false;
    m_tooLarge = false;
    m_written = 0;
    m_signature.clear();
    m_file = std::make_unique<QFile>(targetPath);
    // An unwritable target fails at once: finished(Failed) is emitted and no request is made.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail();
        return;
    }
    QNetworkRequest req = webRequest(QUrl(hostBase(m_app) + QLatin1String(kUpdatePath)));
    req.setTransferTimeout(m_timeoutMs);
    m_reply = m_nam.get(req);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // The first progress call records the announced total, -1 when unknown, for onFileDone to
        // use if the reply has no Content-Length.
        if (!m_started) {
            m_started = true;
            m_announced = total;
            Q_EMIT transferStarted(total);
        }
        if (total > kMaxUpdateBytes) {
            tooLarge("Update");
            return;
        }
        Q_EMIT progress(received, total);
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxUpdateBytes) tooLarge("Update");
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_tooLarge || !m_reply->isOpen()) return;
        const QByteArray part = m_reply->readAll();
        if (!m_file || !m_file->isOpen()) return;
        m_written += part.size();
        // Counted before writing, so the file never receives the part that would pass
        // kMaxUpdateBytes.
        if (m_written > kMaxUpdateBytes) {
            tooLarge("Update");
            return;
        }
        m_file->write(part);
    });
    connect(m_reply, &QNetworkReply::finished, this, &TUpdateDownload::onFileDone);
}

void TUpdateDownload::onFileDone()
{
    QNetworkReply* reply = m_reply;
    reply->deleteLater();
    // Takes whatever readyRead left in the buffer; an aborted reply is closed and gives nothing.
    const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    m_written += rest.size();
    if (m_tooLarge || m_written > kMaxUpdateBytes) {
        m_tooLarge = true;
        fail();
        return;
    }
    m_file->write(rest);
    m_file->close();
    // Prefers the Content-Length header and otherwise uses the total seen in progress.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                 ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                 : m_announced;
    // Example: a download that announces 4000 bytes, or one that announces no length (-1), is at
    // most 5000 and fails.
    if (reply->error() != QNetworkReply::NoError || announced <= kMinUpdateBytes ||
        !QFile::exists(m_target)) {
        fail();
        return;
    }
    QNetworkRequest sigReq =
        webRequest(QUrl(hostBase(m_app) + QLatin1String(kUpdateSignaturePath)));
    sigReq.setTransferTimeout(m_timeoutMs);
    // m_reply now points at the signature request, so a later tooLarge aborts this transfer and
    // not the finished one.
    m_reply = m_nam.get(sigReq);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_tooLarge || !m_reply->isOpen()) return;
        m_signature += m_reply->readAll();
        if (m_signature.size() > kMaxSignatureBytes) tooLarge("Signatur");
    });
    connect(m_reply, &QNetworkReply::finished, this, &TUpdateDownload::onSignatureDone);
}

void TUpdateDownload::tooLarge(const char* what)
{
    // Runs once per download. Several size checks can fire for one transfer, and only the first
    // traces and aborts.
    if (m_tooLarge) return;
    m_tooLarge = true;
    m_signature.clear();
    qv::app::WriteTrace(QStringLiteral("TfrmUpdate: ") + QLatin1String(what) +
                        QStringLiteral(" zu gross, Download abgebrochen"));
    // finished follows and reports the failure.
    if (m_reply) m_reply->abort();
}

void TUpdateDownload::onSignatureDone()
{
    QNetworkReply* reply = m_reply;
    reply->deleteLater();
    // After tooLarge the signature was cleared and the reply aborted, so nothing more is appended.
    if (!m_tooLarge && reply->isOpen()) m_signature += reply->readAll();
    if (m_tooLarge || m_signature.size() > kMaxSignatureBytes ||
        reply->error() != QNetworkReply::NoError) {
        fail();
        return;
    }
    // The file is mapped, not read into memory: it may be as large as an
    // update can be.
    QFile f(m_target);
    // The size is checked again on the file as it is on disk, since only the received bytes were
    // counted before.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxUpdateBytes) {
        fail();
        return;
    }
    // An empty file is not mapped: data stays null with size 0, which VerifyDetachedSignature
    // accepts as an empty message.
    const uchar* data = f.size() > 0 ? f.map(0, f.size()) : nullptr;
    if (f.size() > 0 && !data) {
        fail();
        return;
    }
    const bool verified = VerifyDetachedSignature(data, f.size(), m_signature,
                                                  m_app.settings.updatePublicKey.toUtf8());
    // Unmapped before close; the cast only undoes the const that map's result was given here.
    if (data) f.unmap(const_cast<uchar*>(data));
    f.close();
    if (!verified) {
        qv::app::WriteTrace(
            QStringLiteral("TfrmUpdate: the signature of the download does not verify"));
        fail();
        return;
    }
    m_verified = true;
    Q_EMIT finished(Outcome::Ok, QStringLiteral("Downloaderfolgreich"));
}

bool TUpdateDownload::startInstaller()
{
    // Refused unless the last download verified; m_verified is reset by each start.
    return m_verified && m_start(m_target);
}

void TUpdateDownload::fail()
{
    // The partly written file is closed but left in place; m_verified stays false, so
    // startInstaller refuses it.
    if (m_file && m_file->isOpen()) m_file->close();
    Q_EMIT finished(Outcome::Failed, QStringLiteral("downloaderr"));
}

} // namespace qv::net
