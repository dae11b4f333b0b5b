/*
 * Builds client-side failures on top of Error, which leaves both message texts empty and the reply
 * unset.
 */
#include "portal/tallyon/PResponse.h"

namespace portal {

PResponse PResponse::Error(std::int32_t code) {
    PResponse response;
    response.success = false;
    response.errorcode = code;
    return response;
}

PResponse PResponse::GeneralError(const std::string& message) {
    PResponse response = Error(1);
    // Kept apart from errormessage, which holds the service's own text.
    response.overridemessage = message;
    return response;
}

PResponse PResponse::GeneralError(bool /*nodataerror*/) { return Error(-1); }

}  // namespace portal
