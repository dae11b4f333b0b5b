#pragma once
// Secrets of the service: random tokens and ids, password hashing, and comparisons that take the
// same time whatever the inputs hold. Everything comes from OpenSSL (RAND_bytes, PKCS5_PBKDF2_HMAC).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// `bytes` random bytes from OpenSSL's generator as lowercase hexadecimal (2 * bytes characters).
// Throws std::runtime_error when the generator fails; the service never falls back to a weaker one.
std::string RandomHex(std::size_t bytes);
std::vector<std::uint8_t> RandomBytes(std::size_t bytes);

// PBKDF2-HMAC-SHA256 of the password with the salt, 32 bytes.
std::vector<std::uint8_t> DerivePasswordHash(std::string_view password, const std::vector<std::uint8_t>& salt,
                                             int iterations);

// Equal contents, compared in time that depends only on the lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);
bool ConstantTimeEquals(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// What the database keeps of a bearer token (session key, browser cookie): its SHA-256, so that a
// copy of the file does not hand out live sessions.
std::string TokenDigest(std::string_view token);

}  // namespace standin
