#include "platform/net/WebRequest.h"

#include <algorithm>

#include "platform/net/CurlHandles.h"
#include "platform/net/WebClient.h"

namespace net {

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

WebRequest::WebRequest(Kind kind, std::string url) : m_kind(kind), m_url(std::move(url)) {}

// The client holds every running request, so a request only dies once it is done or its client
// is gone; the transfer (and its easy handle) goes with it.
WebRequest::~WebRequest() = default;

std::span<const std::uint8_t> WebRequest::bytes() const {
    return {reinterpret_cast<const std::uint8_t*>(m_body.data()), m_body.size()};
}

std::optional<std::string> WebRequest::responseHeader(std::string_view name) const {
    auto it = m_responseHeaders.find(name);
    if (it == m_responseHeaders.end()) return std::nullopt;
    return it->second;
}

void WebRequest::Cancel() {
    if (m_done) return;
    if (m_owner) {
        m_owner->Cancel(*this, "Request cancelled");
    } else {
        Finish("Request cancelled");
    }
}

void WebRequest::Finish(std::string error) {
    m_transfer.reset();
    m_owner = nullptr;
    m_error = std::move(error);
    m_done = true;
}

}  // namespace net
