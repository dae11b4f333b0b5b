#pragma once
// The request and reply as the API classes see them, so that they do not depend on the HTTP
// library; StandinServer converts.

#include <map>
#include <string>

namespace standin {

struct HttpRequest {
    std::string method;
    std::string path;
    std::string contentType;
    std::string remoteAddress;
    std::string body;
    std::multimap<std::string, std::string> query;

    // The first value of a query parameter; empty when absent.
    std::string Query(const std::string& name) const {
        auto it = query.find(name);
        return it == query.end() ? std::string() : it->second;
    }
    bool HasQuery(const std::string& name) const { return query.count(name) > 0; }
};

struct HttpReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::multimap<std::string, std::string> headers;
};

// True when the Content-Type names the media type (parameters such as charset are ignored).
bool HasMediaType(const std::string& contentType, const std::string& mediaType);

}  // namespace standin
