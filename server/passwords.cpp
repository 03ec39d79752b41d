/*
 * Turns a password into a salted PBKDF2-HMAC-SHA256 record and checks a password against such a
 * record. hashPassword draws a fresh salt and stores the iteration count it used. verifyPassword
 * reruns derive with the stored salt and count, so both go through the same derivation.
 */
#include "passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace qv::server {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;

std::string derive(std::string_view password, const std::string& salt, int iterations)
{
    std::string out(kDigestBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kDigestBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

} // namespace

PasswordHash hashPassword(std::string_view password, int iterations)
{
    PasswordHash h;
    h.iterations = iterations;
    h.salt.assign(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("no random bytes for the salt");
    h.digest = derive(password, h.salt, iterations);
    return h;
}

bool verifyPassword(std::string_view password, const PasswordHash& stored)
{
    // Records with a count below 1, or with a digest that is not 32 bytes long, fail at once; this
    // also keeps the comparison within both buffers.
    if (stored.iterations < 1 || stored.digest.size() != kDigestBytes) return false;
    const std::string d = derive(password, stored.salt, stored.iterations);
    return CRYPTO_memcmp(d.data(), stored.digest.data(), d.size()) == 0;
}

} // namespace qv::server
