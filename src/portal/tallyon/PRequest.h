#pragma once
// Request building and reply reading for the score service.
//
// Every request body is the record's map with the envelope "appid", "section" and "action"
// appended, POSTed as text to the service address followed by "?hash=" and the first 20
// lowercase hexadecimal digits of SHA-256(body + session token). The session token comes from
// the handshake (section "init", action "start", sent with "?hash=1"), which Initialise starts;
// until its reply arrives, requests are signed with the body alone. The state is in memory only
// and lives for the process.

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Coroutine.h"
#include "platform/engine/Handle.h"
#include "platform/net/WebRequest.h"
#include "portal/tallyon/PDictionary.h"
#include "portal/tallyon/PResponse.h"

namespace portal {

class Tallyon;

class PRequest {
public:
    // Stores both and starts the handshake on Tallyon::Api.
    static void Initialise(const std::string& kovraAppId, const std::string& hostUrl);

    // A started request, or null when the rate limiter refuses the call (it then closes the
    // window). Counts the call with the client's limiter. `postdata` may be null; a given record
    // is changed by CleanPostData.
    static std::shared_ptr<net::WebRequest> Prepare(const std::string& section, const std::string& action,
                                                    PDictionary* postdata);

    // Reads a finished request (or null for a blocked call) into a response.
    static PResponse Process(const std::shared_ptr<net::WebRequest>& request);
    static PResponse Process(const net::WebRequest* request);

    // The body map: the record without any "appid", "section" and "action" of its own (the
    // record itself is changed), then those three appended with the envelope's values. A null
    // record gives a map of the envelope only.
    static Json CleanPostData(const std::string& section, const std::string& action, PDictionary* postdata);

    // The hash of a body as the service checks it: SHA-256 of body + token, first 20 hex digits.
    static std::string Hash(const std::string& body);

    static const std::string& kovraAppId() { return _kovraAppId; }
    static const std::string& hostUrl() { return _hostUrl; }
    static const std::optional<std::string>& sessionToken() { return _tallyonSessionToken; }

    // Forgets the app id, address and token (see Kovra::ResetProcessState).
    static void ResetState();

private:
    static engine::Task CR_Handshake(engine::Handle<Tallyon> owner);

    static inline std::string _kovraAppId;
    static inline std::string _hostUrl;
    static inline std::optional<std::string> _tallyonSessionToken;
};

}  // namespace portal
