#pragma once

// Account passwords are kept as salted PBKDF2-HMAC-SHA256 digests. The
// iteration count is stored beside each digest so that it can be raised for
// new accounts without invalidating old ones.

#include <string>
#include <string_view>

namespace qv::server {

inline constexpr int kDefaultPbkdf2Iterations = 100000;

struct PasswordHash {
    std::string salt;   // raw bytes
    std::string digest; // raw bytes
    int iterations = kDefaultPbkdf2Iterations;
};

PasswordHash hashPassword(std::string_view password, int iterations = kDefaultPbkdf2Iterations);
// Constant-time comparison of the recomputed digest.
bool verifyPassword(std::string_view password, const PasswordHash& stored);

} // namespace qv::server
