// The web requests against qvserver's web side on loopback: the web login,
// a member picture, and the updater role with a signed update, a changed
// byte and an answer that never ends. The updater's launcher and its exit
// are replaced, so the test process goes on.

#include "auxfixture.h"
#include "e2efixture.h"

#include "app/language.h"
#include "net/webclient.h"
#include "ui/main/frmupdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

using namespace qv;
using namespace qv::e2e;

namespace {

// An Ed25519 key the test signs its update with.
struct Signer {
    // Each Signer makes a fresh Ed25519 key with EVP_PKEY_Q_keygen and frees it through
    // EVP_PKEY_free, so every run signs with a new key and its public PEM has to be put into the
    // settings before the updater checks a signature.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{
        EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free};
    QByteArray publicPem() const
    {
        // The public half is written as PEM into a memory BIO; BIO_get_mem_data only points into
        // the BIO's buffer, so the bytes are copied into the QByteArray before BIO_free releases
        // it.
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key.get());
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(n));
        BIO_free(bio);
        return pem;
    }
    QByteArray sign(const QByteArray& data) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 signs the whole message in one step with no separate digest, which is why the
        // message-digest argument is null.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get());
        std::size_t len = 0;
        const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
        // The first EVP_DigestSign call, with a null output buffer, only sets len to the signature
        // size; the second call, below, writes the signature into the sized buffer.
        EVP_DigestSign(ctx, nullptr, &len, in, std::size_t(data.size()));
        QByteArray sig(qsizetype(len), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, in,
                       std::size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A short write counts as a failure, so a true result means every byte of data is in the file.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

class WebE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.output().toStdString();
        ASSERT_TRUE(dir.isValid());
        // Each test gets its own data root in the temporary directory, so downloaded pictures and
        // updates never touch another test's files.
        state.DataRoot = dir.path();
        state.settings.Nick = QStringLiteral("demo1");
        state.settings.PW = QStringLiteral("demo1");
        server.useFor(state);
    }

    // Runs the updater window until it wants to end the process; the
    // launcher only records what it was asked to start.
    struct UpdaterRun {
        QString status;
        QStringList started;
        int exitCode = -1;
    };
    UpdaterRun runUpdater(int timeoutMs = 1000 * 120)
    {
        UpdaterRun run;
        ui::TfrmUpdate window(state);
        // The starter and the exit hook stand in for launching the installer and ending the
        // process: they only record the path and the exit code.
        window.download().setStarter([&run](const QString& path) {
            run.started.append(path);
            return true;
        });
        window.download().setTimeout(timeoutMs);
        window.setExit([&run](int code) { run.exitCode = code; });
        // The member closes the updater's last notice, which ends it.
        MessageBoxAnswerer ok(QMessageBox::Ok);
        window.show();
        // exitCode starts at -1, so any code the updater hands to its exit hook ends the wait; if
        // none comes within 20 s it stays -1 and the callers' checks fail.
        waitFor([&run] { return run.exitCode >= 0; }, 20000);
        run.status = window.statusText();
        return run;
    }

    // The server is started with --new-version, which is what TheLoginAnnouncesANewVersion expects
    // to be offered exactly once.
    WebDemoServer server{{QStringLiteral("--new-version")}};
    QTemporaryDir dir;
    app::AppState state;
};

TEST_F(WebE2E, WebLoginGivesTheSitesTextAndAWrongPasswordNothing)
{
    net::TWebClient web(state);
    // "unset" tells "no answer yet" apart from the empty text that a refused login delivers.
    QString text = QStringLiteral("unset");
    web.WebLogin([&text](const QString& t) { text = t; });
    ASSERT_TRUE(waitFor([&text] { return text != QStringLiteral("unset"); }));
    EXPECT_TRUE(text.startsWith(QStringLiteral("qvsid="))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("&nick=demo1")));

    state.settings.PW = QStringLiteral("falsch");
    text = QStringLiteral("unset");
    web.WebLogin([&text](const QString& t) { text = t; });
    ASSERT_TRUE(waitFor([&text] { return text != QStringLiteral("unset"); }));
    EXPECT_EQ(text, QString());
}

TEST_F(WebE2E, APictureIsDownloadedAndAClimbingNameRefused)
{
    // The site keeps the picture under the name pfdemo2.jpg while the client asks for demo2.jpg;
    // the 2000-byte size checked below shows that this file is the one downloaded.
    ASSERT_TRUE(writeFile(server.webRoot() + QStringLiteral("/images/fotos/pfdemo2.jpg"),
                          QByteArray(2000, 'j')));
    net::TWebClient web(state);
    const QString upics = state.dataPath(QStringLiteral("upics"));
    QSignalSpy loaded(&web, &net::TWebClient::pictureLoaded);
    ASSERT_TRUE(web.downloadPicture(QStringLiteral("demo2.jpg"), upics));
    ASSERT_TRUE(waitFor([&loaded] { return loaded.count() > 0; }));
    // The second signal argument is the success flag of the download.
    EXPECT_TRUE(loaded.first().at(1).toBool());
    EXPECT_EQ(QFileInfo(QDir(upics).filePath(QStringLiteral("demo2.jpg"))).size(), 2000);

    // Names that climb out of the picture folder, plain or percent-encoded, are refused at once
    // with false, and no file appears one level up in the data root.
    EXPECT_FALSE(web.downloadPicture(QStringLiteral("../demo2.jpg"), upics));
    EXPECT_FALSE(web.downloadPicture(QStringLiteral("..%2Fdemo2.jpg"), upics));
    EXPECT_FALSE(QFile::exists(state.dataPath(QStringLiteral("demo2.jpg"))));
    // A picture the site does not have: a failure, and no file.
    loaded.clear();
    ASSERT_TRUE(web.downloadPicture(QStringLiteral("nobody.jpg"), upics));
    ASSERT_TRUE(waitFor([&loaded] { return loaded.count() > 0; }));
    EXPECT_FALSE(loaded.first().at(1).toBool());
    EXPECT_FALSE(QFile::exists(QDir(upics).filePath(QStringLiteral("nobody.jpg"))));
}

TEST_F(WebE2E, TheLoginAnnouncesANewVersion)
{
    Client demo1(QStringLiteral("demo1"), server.port());
    QSignalSpy offered(&demo1.session().session(), &net::SessionService::newVersionOffered);
    ASSERT_TRUE(demo1.sync());
    EXPECT_EQ(offered.count(), 1);
}

TEST_F(WebE2E, AnUpdateThatVerifiesIsStartedAndOneWithAChangedByteRefused)
{
    const Signer signer;
    state.settings.updatePublicKey = QString::fromLatin1(signer.publicPem());
    QByteArray installer(64 * 1024, '\0');
    for (int i = 0; i < installer.size(); ++i)
        installer[i] = char(i * 7 + 3);
    const QString exe = server.webRoot() + QStringLiteral("/download/qvupd.exe");
    ASSERT_TRUE(writeFile(exe, installer));
    ASSERT_TRUE(writeFile(exe + QStringLiteral(".sig"), signer.sign(installer)));

    const UpdaterRun good = runUpdater();
    // The updater ends with exit code 2 after success and after failure alike; only the status
    // text and the starter's record tell the two apart.
    EXPECT_EQ(good.exitCode, 2);
    EXPECT_EQ(good.status, app::LookupText(QStringLiteral("Downloaderfolgreich")));
    ASSERT_EQ(good.started.size(), 1);
    QFile got(good.started.first());
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), installer);

    QByteArray changed = installer;
    // Only the lowest bit of one byte changes, while the .sig file still holds the signature of
    // the original, so the check must fail and nothing may be started.
    changed[40000] = char(changed[40000] ^ 0x01);
    ASSERT_TRUE(writeFile(exe, changed));
    const UpdaterRun bad = runUpdater();
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.status, app::LookupText(QStringLiteral("downloaderr")));
    EXPECT_TRUE(bad.started.isEmpty());
}

TEST_F(WebE2E, AnUpdateWhoseAnswerNeverEndsTimesOut)
{
    // A site that announces the update and then sends nothing more.
    StallingSite stall("HTTP/1.0 200 OK\r\nContent-Length: 900000\r\n\r\nMZ");
    ASSERT_TRUE(stall.listening());
    state.settings.webHost = stall.host();
    // A 1 s download timeout keeps the stalled answer from holding the test for the default two
    // minutes.
    const UpdaterRun run = runUpdater(1000);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.status, app::LookupText(QStringLiteral("downloaderr")));
    EXPECT_TRUE(run.started.isEmpty());
}

} // namespace
