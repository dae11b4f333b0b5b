#pragma once
// Country lookup of a client address (IPv4). Ranges come from a CSV file given with --geoip, one
// range a line: first address, last address, ISO 3166 code, country name (addresses dotted or as
// integers, values optionally in double quotes, "#" starts a comment). Addresses that no range
// covers answer code "ZZ" (unknown): "Local network" for loopback and private addresses, else
// "Unknown".

#include "Database.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace standin {

class GeoIpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Country {
    std::string code;
    std::string name;
};

// Replaces the stored ranges with those of the file. Throws GeoIpError naming the file and line.
void LoadGeoIpRanges(Connection& connection, const std::string& path);

// The country of an address as the HTTP server reports it ("127.0.0.1", "::1", "::ffff:10.0.0.2").
Country LookupCountry(Connection& connection, const std::string& address);

// An IPv4 address as a number; nullopt when the text is not one.
std::optional<std::uint32_t> ParseIpv4(const std::string& text);

}  // namespace standin
