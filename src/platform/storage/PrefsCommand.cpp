#include "platform/storage/PrefsCommand.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/storage/KeyValueStore.h"

namespace storage {

namespace {

constexpr std::string_view kUsage =
    "usage: ravik prefs dump [--prefs FILE] | set KEY int|float|text VALUE [--prefs FILE] | delete KEY [--prefs FILE]";

// Thrown for anything the user has to fix; becomes the one error line.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Keeps the error report on one line whatever a key or a file name contains.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

struct Arguments {
    std::vector<std::string> words;  // the command and its positional words
    std::optional<std::filesystem::path> prefs;
};

Arguments Parse(const std::vector<std::string>& args) {
    Arguments parsed;
    bool optionsEnded = false;
    auto setPrefs = [&](const std::string& value) {
        if (parsed.prefs) {
            throw UsageError("--prefs given twice");
        }
        if (value.empty()) {
            throw UsageError("--prefs needs a file name");
        }
        parsed.prefs = value;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded) {
            parsed.words.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--prefs") {
            if (i + 1 >= args.size()) {
                throw UsageError("--prefs needs a file name");
            }
            setPrefs(args[++i]);
        } else if (word.starts_with("--prefs=")) {
            setPrefs(word.substr(8));
        } else if (word.size() > 2 && word.starts_with("--")) {
            throw UsageError("unknown option " + word);
        } else {
            parsed.words.push_back(word);
        }
    }
    return parsed;
}

std::int32_t ParseInt(const std::string& text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw UsageError("int value \"" + text + "\" is out of range");
    }
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        throw UsageError("bad int value \"" + text + "\"");
    }
    return value;
}

float ParseFloat(const std::string& text) {
    // from_chars also takes "nan", "inf" and "infinity" in any case, which covers what dump writes.
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw UsageError("float value \"" + text + "\" is out of range");
    }
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        throw UsageError("bad float value \"" + text + "\"");
    }
    return value;
}

// A JSON number that any JSON reader turns back into this very float (reading it as a double and
// rounding to float). The shortest decimal form of the float is used when it survives that trip, which
// is almost always; otherwise the exact double value of the float.
nlohmann::json FloatJson(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    const double shortest = std::strtod(text, nullptr);
    if (std::bit_cast<std::uint32_t>(static_cast<float>(shortest)) == std::bit_cast<std::uint32_t>(value)) {
        return shortest;
    }
    return static_cast<double>(value);
}

std::filesystem::path PrefsPath(const Arguments& arguments) {
    return arguments.prefs ? *arguments.prefs : DefaultPrefsPath();
}

void ExpectWords(const Arguments& arguments, std::size_t count, std::string_view shape) {
    if (arguments.words.size() != count) {
        throw UsageError("\"" + arguments.words[0] + "\" takes " + std::string(shape) + "; " + std::string(kUsage));
    }
}

void CheckKey(const std::string& key) {
    if (key.empty()) {
        throw UsageError("the key is empty");
    }
}

int Dump(const Arguments& arguments, std::ostream& out) {
    ExpectWords(arguments, 1, "no arguments besides --prefs");
    const KeyValueStore store(PrefsPath(arguments), {.createIfMissing = false, .moveAsideIfDamaged = false});
    nlohmann::json all = nlohmann::json::object();
    for (const auto& entry : store.Entries()) {
        nlohmann::json value;
        if (const auto* integer = std::get_if<std::int32_t>(&entry.value)) {
            value = *integer;
        } else if (const auto* real = std::get_if<float>(&entry.value)) {
            value = FloatJson(*real);
        } else {
            value = std::get<std::string>(entry.value);
        }
        all[entry.key] = {{"type", TypeName(entry.Type())}, {"value", std::move(value)}};
    }
    // Keys and texts are bytes; anything that is not UTF-8 is shown as U+FFFD rather than failing the dump.
    out << all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return 0;
}

int Set(const Arguments& arguments) {
    ExpectWords(arguments, 4, "KEY int|float|text VALUE");
    const std::string& key = arguments.words[1];
    CheckKey(key);
    const auto type = ParseTypeName(arguments.words[2]);
    if (!type) {
        throw UsageError("unknown type \"" + arguments.words[2] + "\" (int, float or text)");
    }
    const std::string& text = arguments.words[3];
    KeyValueStore::Value value;
    switch (*type) {
        case ValueType::Int: value = ParseInt(text); break;
        case ValueType::Float: value = ParseFloat(text); break;
        case ValueType::Text: value = text; break;
    }
    KeyValueStore store(PrefsPath(arguments), {.createIfMissing = true, .moveAsideIfDamaged = false});
    if (!store.Set(key, value)) {
        throw std::runtime_error(store.LastError());
    }
    // Already committed; the flush only folds the log into the file so that it can be copied alone.
    // If the game holds the store busy the change is still safe in the log.
    store.Save();
    return 0;
}

int Delete(const Arguments& arguments) {
    ExpectWords(arguments, 2, "KEY");
    const std::string& key = arguments.words[1];
    CheckKey(key);
    KeyValueStore store(PrefsPath(arguments), {.createIfMissing = false, .moveAsideIfDamaged = false});
    if (!store.DeleteKey(key)) {
        throw std::runtime_error(store.LastError());
    }
    store.Save();
    return 0;
}

}  // namespace

int RunPrefsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
            out << kUsage << '\n';
            return 0;
        }
        const Arguments arguments = Parse(args);
        if (arguments.words.empty()) {
            throw UsageError("missing command; " + std::string(kUsage));
        }
        const std::string& command = arguments.words[0];
        if (command == "dump") {
            return Dump(arguments, out);
        }
        if (command == "set") {
            return Set(arguments);
        }
        if (command == "delete") {
            return Delete(arguments);
        }
        throw UsageError("unknown command \"" + command + "\"; " + std::string(kUsage));
    } catch (const std::exception& error) {
        err << "prefs: " << OneLine(error.what()) << '\n';
        return 2;
    }
}

}  // namespace storage
