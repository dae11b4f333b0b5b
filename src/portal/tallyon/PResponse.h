#pragma once
// The outcome of one score-service request (and of a tracker report): the service's success
// flag, error code and message, and the decoded reply object.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/Json.h"

namespace portal {

class PResponse {
public:
    bool success = false;
    // The service's code; 1 for a transport failure or an empty reply, -1 for a blocked call or
    // a reply without the service's envelope.
    std::int32_t errorcode = 0;
    // The service's message, kept only for a failure with a non-zero code and a message.
    std::string errormessage;
    // The transport error text of a request that failed below the service.
    std::string overridemessage;
    // The whole decoded reply, whenever it carried "success" and "errorcode".
    std::optional<services::Json> json;

    // The client's own failures.
    static PResponse Error(std::int32_t errorcode);
    static PResponse GeneralError(const std::string& message);
    static PResponse GeneralError(const char* message) { return GeneralError(std::string(message)); }
    // No usable reply (a blocked call, a reply that is not the service's); the flag is not used.
    static PResponse GeneralError(bool nodataerror);
};

}  // namespace portal
