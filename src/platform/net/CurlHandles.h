#pragma once
// Private to src/platform/net: owners of curl handles and the state of a running transfer.

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/net/WebRequest.h"

namespace net::detail {

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Everything curl reads from or writes into while a transfer runs. The easy handle points into
// this struct (body, error buffer, callbacks' user data), so it never moves once set up.
struct Transfer {
    detail::EasyHandle easy;
    detail::HeaderList headers;
    std::string body;  // the POST body; curl reads it in place
    std::string reply;
    ResponseHeaders replyHeaders;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::size_t maxReplyBytes = 0;
    bool replyTooLarge = false;
    std::size_t headerBytes = 0;  // all header lines received, redirects included
    bool headersTooLarge = false;
    std::string reason;  // reason phrase of the last status line
    std::string lastHeaderName;
};

}  // namespace net::detail
