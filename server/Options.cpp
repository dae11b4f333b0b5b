/*
 * Turns the command-line words into an Options value and holds the help text. ParseOptions walks
 * the words once, sends numeric values through ParseInt, and checks the rules for required or
 * dependent options only after the walk, so options may come in any order. Bad input leaves as a
 * UsageError whose text names the option or argument concerned. An option that is absent keeps its
 * default from Options, and a repeated one overwrites the earlier value.
 */
#include "Options.h"

#include <charconv>

namespace standin {
namespace {

// Both bounds are inclusive: for --port, 0 and 65535 pass and 65536 is refused. The option name is
// needed only for the error text.
int ParseInt(const std::string& option, const std::string& text, int min, int max) {
    int value = 0;
    // from_chars stops at the first character that is no digit, so end has to be compared with the
    // end of the text: "80x" yields 80 with end at the x and is refused. It skips no blanks and
    // takes no plus sign, and 99999999999 sets ec because it does not fit an int.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < min || value > max) {
        throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", not '" + text + "'");
    }
    return value;
}

}  // namespace

// The defaults and limits in this text are typed in by hand; a change to a default in Options or
// to a range in ParseOptions has to be repeated here.
const char* UsageText() {
    return "Usage: kovra-standin --port PORT --db FILE|postgresql://... [options]\n"
           "Serves the Kovra portal API (/api/...), the tracking endpoint (/log), the Tallyon score\n"
           "service (/v1) and achievement icons (/achievements/) on 127.0.0.1, backed by SQLite or\n"
           "PostgreSQL.\n"
           "\n"
           "  --port PORT              TCP port on 127.0.0.1; 0 picks a free one. The first line on\n"
           "                           standard output is 'listening on 127.0.0.1:PORT'.\n"
           "  --db FILE                SQLite database file (created when missing); one process\n"
           "  --db postgresql://USER@HOST:PORT/DB\n"
           "                           PostgreSQL (libpq address or key=value string after the\n"
           "                           scheme); any number of processes may share it, e.g. behind\n"
           "                           a load balancer. The schema is migrated at start.\n"
           "  --catalog FILE           JSON catalog of apps: names, achievements, game variables\n"
           "  --catalog-apps-only      serve only the apps the catalog names (others are refused);\n"
           "                           without it any well-formed app id is registered on first use\n"
           "  --geoip FILE             CSV of IPv4 ranges: first,last,code,name (replaces stored ranges)\n"
           "  --pbkdf2-iterations N    PBKDF2-HMAC-SHA256 iterations for password hashes\n"
           "                           (default 600000, at least 1000; tests may lower it to run fast;\n"
           "                           hashes made with fewer are upgraded at the next login)\n"
           "  --threads N              worker threads that run requests (default 16); connections\n"
           "                           are served by an event loop and hold none while idle\n"
           "  --queue N                requests waiting for a worker at most (default 4096); beyond\n"
           "                           that a request is answered at once with 503 and Retry-After\n"
           "  --stop-timeout S         on SIGTERM, how long requests in flight may take (default 10)\n"
           "  --log-requests           one line per request on standard error: method, path (never\n"
           "                           the query or body), status and time taken\n"
           "  --help                   this text\n"
           "\n"
           "GET /healthz answers 200 while the database answers, 503 otherwise.\n"
           "SIGINT or SIGTERM stops the service cleanly: no new connections, requests already\n"
           "read are finished and answered (for up to --stop-timeout), then it exits.\n";
}

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Moves i on to the value, so the loop's own ++i then steps past it. arg stays bound to
        // the option's name, which is why ParseInt(arg, value(), ...) still reports the right
        // option after i has changed.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError(arg + " needs a value");
            return arguments[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--port") {
            options.port = ParseInt(arg, value(), 0, 65535);
        } else if (arg == "--db") {
            options.database = value();
            if (options.database.empty()) throw UsageError("--db needs a file name");
        } else if (arg == "--catalog") {
            options.catalog = value();
        } else if (arg == "--geoip") {
            options.geoip = value();
        } else if (arg == "--pbkdf2-iterations") {
            options.pbkdf2Iterations = ParseInt(arg, value(), Options::kMinIterations, 100000000);
        } else if (arg == "--threads") {
            options.threads = ParseInt(arg, value(), 1, 256);
        } else if (arg == "--stop-timeout") {
            options.stopSeconds = ParseInt(arg, value(), 1, 600);
        } else if (arg == "--queue") {
            options.queue = ParseInt(arg, value(), 1, 1000000);
        } else if (arg == "--catalog-apps-only") {
            options.catalogAppsOnly = true;
        } else if (arg == "--log-requests") {
            options.logRequests = true;
        } else {
            throw UsageError("unknown argument '" + arg + "' (see --help)");
        }
    }
    // Help wins over missing required options, so --help alone is valid. Unknown arguments and bad
    // values have already thrown in the loop, even next to --help.
    if (options.help) return options;
    // -1 marks a port that was not given, since 0 is a legal request for a free one.
    if (options.port < 0) throw UsageError("--port is required (0 picks a free port)");
    if (options.database.empty()) throw UsageError("--db is required");
    if (options.catalogAppsOnly && !options.catalog) throw UsageError("--catalog-apps-only needs --catalog");
    return options;
}

}  // namespace standin
