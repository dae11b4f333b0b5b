#include "Common.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace standin {

std::int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t DayOf(std::int64_t seconds) { return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400; }

std::string RelativeDate(std::int64_t then, std::int64_t now) {
    std::int64_t age = now - then;
    if (age < 60) return "just now";
    auto phrase = [](std::int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
    };
    if (age < 3600) return phrase(age / 60, "minute");
    if (age < 86400) return phrase(age / 3600, "hour");
    if (age < 30 * 86400) return phrase(age / 86400, "day");
    if (age < 365 * 86400) return phrase(age / (30 * 86400), "month");
    return phrase(age / (365 * 86400), "year");
}

std::string IsoDate(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

bool IsAppId(std::string_view text) {
    if (text.size() != 24) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

bool IsPid(std::string_view text) {
    if (text.size() != 24) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool IsEmail(std::string_view text) {
    if (text.size() > 254) return false;
    auto at = text.find('@');
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos) return false;
    std::string_view domain = text.substr(at + 1);
    auto dot = domain.find('.');
    if (domain.empty() || dot == std::string_view::npos || dot == 0 || domain.back() == '.') return false;
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

bool IsAlphanumeric(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!ok) return false;
    }
    return true;
}

}  // namespace standin
