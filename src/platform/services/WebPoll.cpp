/*
 * Forwards the engine's frame-start hook to the shared web client, keeping no state.
 */
#include "platform/services/WebPoll.h"

#include "platform/net/WebClient.h"

namespace services {

void WebPoll::OnFrameStart() { net::WebClient::Shared().Poll(); }

}  // namespace services
