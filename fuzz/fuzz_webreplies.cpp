// What the web host sends back and what the client makes of it: the picture
// name the server names (it becomes a file name), and an update with its
// detached signature checked against a public key (Ed25519, and PEM text
// that may be anything). A forged signature never verifies.

#include "net/webclient.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace qv::net;

namespace {

QByteArray g_publicPem;

QByteArray publicPemOfNewKey()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(n));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_publicPem = publicPemOfNewKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
    // Picture names: a valid one is a plain file name inside the folder.
    const QString name = QString::fromUtf8(in.left(80));
    if (IsValidPictureName(name) &&
        (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
         name.contains(QStringLiteral("..")) || name.startsWith(QLatin1Char('.'))))
        abort();

    // Signature | data | key text, cut at the first two 0xff bytes.
    const qsizetype a = in.indexOf('\xff');
    const qsizetype b = a < 0 ? -1 : in.indexOf('\xff', a + 1);
    const QByteArray signature = a < 0 ? in : in.left(a);
    const QByteArray payload = a < 0 ? QByteArray() : in.mid(a + 1, b < 0 ? -1 : b - a - 1);
    const QByteArray pem = b < 0 ? QByteArray() : in.mid(b + 1);
    // Nobody holds the private key of g_publicPem, so nothing verifies.
    if (VerifyDetachedSignature(payload, signature, g_publicPem)) abort();
    (void)VerifyDetachedSignature(payload, signature, pem);
    (void)VerifyDetachedSignature(nullptr, 0, signature, pem);
    return 0;
}
