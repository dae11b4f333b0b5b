#include "Crypto.h"

#include "platform/services/Sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace standin {

std::vector<std::uint8_t> RandomBytes(std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        RAND_bytes(out.data(), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("OpenSSL random generator failed");
    }
    return out;
}

std::string RandomHex(std::size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto raw = RandomBytes(bytes);
    std::string hex;
    hex.reserve(bytes * 2);
    for (std::uint8_t b : raw) {
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    return hex;
}

std::vector<std::uint8_t> DerivePasswordHash(std::string_view password, const std::vector<std::uint8_t>& salt,
                                             int iterations) {
    std::vector<std::uint8_t> out(32);
    if (password.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1) {
        throw std::runtime_error("OpenSSL PBKDF2 failed");
    }
    return out;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool ConstantTimeEquals(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string TokenDigest(std::string_view token) { return services::Sha256Hex(token); }

}  // namespace standin
