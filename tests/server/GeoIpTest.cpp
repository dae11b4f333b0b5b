// Country lookup from a ranges file, in process.

#include "StandinTest.h"
#include "TestDatabase.h"

#include "Database.h"
#include "GeoIp.h"

#include <gtest/gtest.h>

#include <fstream>

namespace standin_test {
namespace {

// Loads a small ranges file into the database and looks addresses up over the same connection,
// then loads a malformed file and checks that the error names its line.
TEST(GeoIp, RangesFromTheFileThenLocalAndUnknown) {
    STANDIN_SKIP_WITHOUT_DATABASE();
    TempFolder dir;
    std::ofstream(dir.File("ranges.csv")) << "# first,last,code,name\n"
                                             "1.0.0.0,1.0.0.255,AU,Australia\n"
                                             "\"16777472\",\"16778239\",\"CN\",\"China\"\n"
                                             "\n"
                                             "81.2.69.0, 81.2.69.255, GB, United Kingdom # office\n";
    standin::Database db(FreshDatabase(dir, "g"));
    auto c = db.Acquire();
    standin::LoadGeoIpRanges(*c, dir.File("ranges.csv"));
    struct Case {
        const char* address;
        const char* code;
        const char* name;
    };
    const Case cases[] = {
        {"1.0.0.7", "AU", "Australia"},       {"1.0.1.0", "CN", "China"},
        {"::ffff:81.2.69.160", "GB", "United Kingdom"}, {"81.2.70.1", "ZZ", "Unknown"},
        {"127.0.0.1", "ZZ", "Local network"}, {"192.168.1.20", "ZZ", "Local network"},
        {"::1", "ZZ", "Local network"},       {"2001:db8::1", "ZZ", "Unknown"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.address);
        standin::Country country = standin::LookupCountry(*c, k.address);
        EXPECT_EQ(country.code, k.code);
        EXPECT_EQ(country.name, k.name);
    }

    std::ofstream(dir.File("bad.csv")) << "1.0.0.0,1.0.0.255,AU,Australia\n1.2.3,1.2.3.4,XX,Bad\n";
    try {
        standin::LoadGeoIpRanges(*c, dir.File("bad.csv"));
        ADD_FAILURE() << "a bad line must be refused";
    } catch (const standin::GeoIpError& e) {
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(standin::LookupCountry(*c, "1.0.0.7").code, "AU") << "a refused file leaves the ranges as they were";
}

}  // namespace
}  // namespace standin_test
