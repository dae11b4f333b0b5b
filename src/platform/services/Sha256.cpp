/*
 * Computes SHA-256 digests with OpenSSL, as 32 raw bytes or as 64 lowercase hexadecimal digits.
 */
#include "platform/services/Sha256.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace services {

std::array<std::uint8_t, 32> Sha256(std::string_view data) {
    // The deleter frees the context on the throwing path as well.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<std::uint8_t, 32> out{};
    unsigned int len = 0;
    // OpenSSL returns 1 for success, and the first failure skips the remaining steps.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size()) {
        throw std::runtime_error("SHA-256 digest failed in OpenSSL");
    }
    return out;
}

std::string Sha256Hex(std::string_view data) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto digest = Sha256(data);
    std::string hex;
    hex.reserve(64);
    for (std::uint8_t b : digest) {
        // High half first: 0xa7 gives "a", then "7".
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    return hex;
}

}  // namespace services
