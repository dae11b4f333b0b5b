#pragma once
// SHA-256 digests over OpenSSL's EVP interface.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace services {

// The 32-byte digest of `data`.
std::array<std::uint8_t, 32> Sha256(std::string_view data);
// The digest as 64 lowercase hexadecimal characters.
std::string Sha256Hex(std::string_view data);

}  // namespace services
