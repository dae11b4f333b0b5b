#pragma once
// Small shared pieces of the service: time, identifiers and text checks.

#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

// Wall-clock time in Unix seconds. The service stamps every stored row with it.
std::int64_t NowSeconds();
// The UTC day number of a time (periods of leaderboards and award streams count whole UTC days).
std::int64_t DayOf(std::int64_t seconds);
// "just now", "5 minutes ago", "1 hour ago", "3 days ago", ... for `then` seen at `now`.
std::string RelativeDate(std::int64_t then, std::int64_t now);
// ISO 8601 UTC, "2024-05-01T12:00:00Z".
std::string IsoDate(std::int64_t seconds);

// An app id: 24 hexadecimal characters.
bool IsAppId(std::string_view text);
// A player id issued by this service: 24 lowercase hexadecimal characters.
bool IsPid(std::string_view text);
// A plausible e-mail address: one "@", a non-empty local part, a domain with a dot, no blanks or
// control characters, at most 254 bytes.
bool IsEmail(std::string_view text);
// ASCII letters and digits only, not empty.
bool IsAlphanumeric(std::string_view text);

// Limits shared by the APIs.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxIdBytes = 128;
inline constexpr std::size_t kMaxFieldsBytes = 4096;

}  // namespace standin
