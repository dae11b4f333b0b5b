// The portal service's handlers: any request gets a reply, never a crash. An input is a request
// as the HTTP front hands it over: "METHOD TARGET" on the first line, the content type on the
// second, the body after it. The service keeps its database for the whole run, so one input can
// meet what earlier ones stored.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "AppSessions.h"
#include "Catalog.h"
#include "Database.h"
#include "HttpFront.h"
#include "PortalApi.h"
#include "Tallyon.h"
#include "TrackerApi.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace standin;

struct Service {
    static std::string DatabaseFile() {
        return (std::filesystem::temp_directory_path() / ("ravik-fuzz-standin-" + std::to_string(::getpid()) + ".sqlite"))
            .string();
    }
    Catalog catalog = Catalog::Load(RAVIK_SOURCE_DIR "/server/catalog.json");
    Database database{DatabaseFile()};
    AppSessions sessions{database};
    PortalApi portal{database, catalog, 1000};  // the lowest hash cost: the search is for faults, not strength
    TallyonApi tallyon{database, catalog, sessions};
    TrackerApi tracker{database, catalog};

    Service() {
        auto lease = database.Acquire();
        catalog.Apply(*lease);
        std::atexit([] {
            std::error_code ec;
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(DatabaseFile() + suffix, ec);
        });
    }

    HttpReply Route(const HttpRequest& r) {
        if (r.method == "POST") {
            if (r.path == "/api/user_data/login") return portal.Login(r);
            if (r.path == "/api/user_data/register") return portal.Register(r);
            if (r.path == "/api/user_data/retrieve") return portal.Retrieve(r);
            if (r.path == "/api/user_data/submit") return portal.Submit(r);
            if (r.path == "/api/user_data/remove") return portal.Remove(r);
            if (r.path == "/api/user_data/remove_all") return portal.RemoveAll(r);
            if (r.path == "/log") return tracker.Handle(r);
            if (r.path == "/v1") return tallyon.Handle(r);
        }
        const std::string points = "/api/v1/json/points/total/";
        if (r.path.rfind(points, 0) == 0) return portal.Points(r.path.substr(points.size()));
        if (r.path == "/api/user_data/autologin") return portal.AutoLogin(r);
        return {};
    }
};

HttpRequest Parse(const std::string& text) {
    HttpRequest r;
    const std::size_t first = text.find('\n');
    const std::string line = text.substr(0, first);
    const std::size_t space = line.find(' ');
    r.method = line.substr(0, space);
    const std::string target = space == std::string::npos ? std::string() : line.substr(space + 1);
    const std::size_t question = target.find('?');
    r.path = PercentDecode(std::string_view(target).substr(0, question), false);
    for (std::string_view query = question == std::string::npos ? std::string_view() : std::string_view(target).substr(question + 1);
         !query.empty();) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        r.query.emplace(PercentDecode(pair.substr(0, eq), true),
                        eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true));
    }
    if (first == std::string::npos) return r;
    const std::size_t second = text.find('\n', first + 1);
    r.contentType = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) r.body = text.substr(second + 1);
    r.remoteAddress = "127.0.0.1";
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Service service;
    const HttpRequest request = Parse(fuzz::Text(data, size));
    try {
        const HttpReply reply = service.Route(request);
        if (reply.status < 100 || reply.status > 599) __builtin_trap();
    } catch (const DbTransient&) {
        // The front answers these with 503: the database was busy, which is no fault of the request.
    } catch (const std::exception&) {
        // The front answers a handler's exception with 500 and goes on; only a crash is a finding.
    }
    return 0;
}
