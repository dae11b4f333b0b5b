/*
 * Keeps country ranges in the geoip_ranges table and answers lookups from it. Loading and lookup
 * share that table and no state in memory. Both turn addresses into 32-bit numbers through
 * ParseIpv4, so that a range is found by comparing integers. A file may also give addresses as
 * decimal integers, which a lookup does not accept.
 */
#include "GeoIp.h"

#include <charconv>
#include <fstream>
#include <vector>

namespace standin {
namespace {

// Blanks go first, then one pair of quotes, so blanks inside the quotes survive. "\r" is in the
// set for files with CRLF line ends.
std::string Trim(std::string text) {
    auto first = text.find_first_not_of(" \t\r");
    auto last = text.find_last_not_of(" \t\r");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
    if (auto dotted = ParseIpv4(text)) return dotted;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool IsLocal(std::uint32_t ip) {
    std::uint32_t a = ip >> 24, b = (ip >> 16) & 0xFF;
    return a == 127 || a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
           (a == 169 && b == 254);
}

}  // namespace

std::optional<std::uint32_t> ParseIpv4(const std::string& text) {
    std::uint32_t result = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int part = 0; part < 4; ++part) {
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc() || next == p || value > 255 || next - p > 3) return std::nullopt;
        result = (result << 8) | value;
        p = next;
        if (part < 3) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    return result;
}

void LoadGeoIpRanges(Connection& c, const std::string& path) {
    std::ifstream in(path);
    if (!in) throw GeoIpError("geoip file '" + path + "': cannot be read");
    // The delete and the inserts share one transaction, so a bad line that throws halfway leaves
    // the earlier ranges in place.
    Transaction tx(c);
    c.Exec("DELETE FROM geoip_ranges");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (Trim(line).empty()) continue;
        std::vector<std::string> cells;
        std::size_t start = 0;
        // Splits at the first three commas only; the rest of the line is the name, which may
        // therefore contain commas itself.
        for (int i = 0; i < 3; ++i) {
            auto comma = line.find(',', start);
            if (comma == std::string::npos) break;
            cells.push_back(Trim(line.substr(start, comma - start)));
            start = comma + 1;
        }
        cells.push_back(Trim(line.substr(start)));
        auto where = "geoip file '" + path + "' line " + std::to_string(number) + ": ";
        if (cells.size() != 4) throw GeoIpError(where + "needs first,last,code,name");
        auto first = ParseAddress(cells[0]);
        auto last = ParseAddress(cells[1]);
        if (!first || !last || *last < *first) throw GeoIpError(where + "bad address range");
        if (cells[2].size() != 2) throw GeoIpError(where + "country code must have two letters");
        auto q = c.Prepare("INSERT INTO geoip_ranges (first_ip, last_ip, code, name) VALUES (?1, ?2, ?3, ?4)");
        q->Bind(1, static_cast<std::int64_t>(*first)).Bind(2, static_cast<std::int64_t>(*last));
        q->Bind(3, cells[2]).Bind(4, cells[3]).Run();
    }
    tx.Commit();
}

Country LookupCountry(Connection& c, const std::string& address) {
    std::string text = address;
    if (text.rfind("::ffff:", 0) == 0) text = text.substr(7);
    if (text == "::1") return {"ZZ", "Local network"};
    auto ip = ParseIpv4(text);
    if (!ip) return {"ZZ", "Unknown"};
    {
        // Takes the range with the nearest start at or below the address, then checks its end. A
        // wider range that starts earlier is not consulted, so overlapping ranges do not fall back
        // to each other.
        auto q = c.Prepare(
            "SELECT code, name, last_ip FROM geoip_ranges WHERE first_ip <= ?1 ORDER BY first_ip DESC LIMIT 1");
        q->Bind(1, static_cast<std::int64_t>(*ip));
        if (q->Step() && q->Int(2) >= static_cast<std::int64_t>(*ip)) return {q->Text(0), q->Text(1)};
    }
    // Reached only when the stored ranges gave no match, so a range in the file overrides the
    // local answer.
    if (IsLocal(*ip)) return {"ZZ", "Local network"};
    return {"ZZ", "Unknown"};
}

}  // namespace standin
