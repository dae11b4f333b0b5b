/*
 * Holds the text of a user level to UserLevelLimits before the ordinary level loader reads it.
 * Both entry points go through CheckedJson, which tests the size, parses, demands an object at the
 * top and then sends Check through the tree, with one Walk carrying the counts and the first
 * problem. ParseUserLevel then loads the text it was given, while CompactUserLevel rewrites it,
 * measures it again and loads the rewritten form as a test. A failure returns nothing and leaves
 * the reason in `error`.
 */
#include "content/UserLevel.h"

#include <cmath>

#include "content/Content.h"
#include "platform/services/Json.h"

namespace content {

namespace {

using services::Json;

// Shared by reference through one whole walk, so the counts cover the entire tree and not a single
// branch. A filled `problem` is also the signal to stop.
struct Walk {
    std::size_t values = 0;
    std::size_t objects = 0;
    std::string problem;  // the first one found
};

// Walks `value` (a scene object when `isObject`), recording the first limit it breaks. The
// depth is bounded before recursing, so a hostile nesting costs no more stack than a good one.
void Check(const Json& value, const std::string& where, int depth, bool isObject, Walk& walk) {
    if (!walk.problem.empty()) return;
    // Counted before the comparison, so value 20000 still passes and the next one is refused.
    if (++walk.values > UserLevelLimits::MaxValues) {
        walk.problem = "more than " + std::to_string(UserLevelLimits::MaxValues) + " values";
        return;
    }
    if (isObject && ++walk.objects > UserLevelLimits::MaxObjects) {
        walk.problem = "more than " + std::to_string(UserLevelLimits::MaxObjects) + " objects";
        return;
    }
    // Only containers are refused here; a plain number or text may still sit at depth 24.
    if ((value.is_object() || value.is_array()) && depth >= UserLevelLimits::MaxDepth) {
        walk.problem = where + ": nested deeper than " + std::to_string(UserLevelLimits::MaxDepth);
        return;
    }
    if (value.is_object()) {
        if (value.value("type", "") == "FinishTrigger") {
            const auto paid = value.find("totalCheckPoints");
            // Compared as a double, so a fraction is not cut off first: 10 passes and 10.5 does
            // not.
            if (paid != value.end() && paid->is_number() && paid->get<double>() > UserLevelLimits::MaxFinishPayout) {
                walk.problem = where + ".totalCheckPoints: a finish pays for at most " +
                               std::to_string(UserLevelLimits::MaxFinishPayout) + " checkpoints";
                return;
            }
        }
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key().size() > UserLevelLimits::MaxTextBytes) {
                walk.problem = where + ": a member name longer than " + std::to_string(UserLevelLimits::MaxTextBytes) + " bytes";
                return;
            }
            const bool children = it.key() == "children" && it.value().is_array();
            const std::string inner = where + "." + it.key();
            if (children) {
                int index = 0;
                for (const Json& child : it.value()) {
                    // The list is entered here without a call of its own, so the child goes two
                    // levels deeper. Nested objects thus stand at depths 0, 2, 4 and so on; one at
                    // 22 passes, its child at 24 does not.
                    Check(child, inner + "[" + std::to_string(index++) + "]", depth + 2, true, walk);
                    if (!walk.problem.empty()) return;
                }
            } else {
                Check(it.value(), inner, depth + 1, false, walk);
            }
            if (!walk.problem.empty()) return;
        }
    } else if (value.is_array()) {
        int index = 0;
        for (const Json& element : value) {
            Check(element, where + "[" + std::to_string(index++) + "]", depth + 1, false, walk);
            if (!walk.problem.empty()) return;
        }
    } else if (value.is_number()) {
        const double v = value.get<double>();
        // The bound itself is allowed, on both sides of zero.
        if (!std::isfinite(v) || std::fabs(v) > UserLevelLimits::MaxMagnitude)
            walk.problem = where + ": the number " + services::WriteJson(value) + " is outside -" +
                           std::to_string(static_cast<long>(UserLevelLimits::MaxMagnitude)) + " to " +
                           std::to_string(static_cast<long>(UserLevelLimits::MaxMagnitude));
    } else if (value.is_string() && value.get_ref<const std::string&>().size() > UserLevelLimits::MaxTextBytes) {
        walk.problem = where + ": a text longer than " + std::to_string(UserLevelLimits::MaxTextBytes) + " bytes";
    }
}

// The parsed text when it keeps to the limits; `error` otherwise.
std::string TooLarge(const std::string& label, std::size_t size, std::size_t limit) {
    return label + ": the level is " + std::to_string(size) + " bytes; a user level may have at most " +
           std::to_string(limit);
}

std::optional<Json> CheckedJson(const std::string& text, const std::string& label, std::size_t maxBytes,
                                std::string& error) {
    // Measured before parsing, so the parser does not run on an oversized text.
    if (text.size() > maxBytes) {
        error = TooLarge(label, text.size(), maxBytes);
        return std::nullopt;
    }
    services::JsonParseResult parsed = services::ParseJson(text);
    if (!parsed) {
        error = label + ": not a level file: " + parsed.error;
        return std::nullopt;
    }
    if (!parsed.value->is_object()) {
        error = label + ": not a level file: the text is not an object";
        return std::nullopt;
    }
    Walk walk;
    // The root counts as the first object, and its name starts the paths in messages, as in
    // "level.children[0]".
    Check(*parsed.value, "level", 0, true, walk);
    if (!walk.problem.empty()) {
        error = label + ": " + walk.problem;
        return std::nullopt;
    }
    return std::move(parsed.value);
}

}  // namespace

std::optional<engine::Template> ParseUserLevel(const std::string& text, const std::string& label, std::string& error) {
    // The checked JSON is dropped; ParseLevel takes text and parses it anew.
    if (!CheckedJson(text, label, UserLevelLimits::MaxBytes, error)) return std::nullopt;
    return ParseLevel(kUserLevelTemplate, label, text, error);
}

std::optional<std::string> CompactUserLevel(const std::string& text, const std::string& label, std::string& error) {
    std::optional<Json> json = CheckedJson(text, label, UserLevelLimits::MaxFileBytes, error);
    if (!json) return std::nullopt;
    std::string compact = services::WriteJson(*json);
    if (compact.size() > UserLevelLimits::MaxBytes) {
        error = TooLarge(label, compact.size(), UserLevelLimits::MaxBytes) + " (written compactly)";
        return std::nullopt;
    }
    // Loads the compact text, not the original, so that what is returned is exactly what passed.
    if (!ParseLevel(kUserLevelTemplate, label, compact, error)) return std::nullopt;
    return compact;
}

}  // namespace content
