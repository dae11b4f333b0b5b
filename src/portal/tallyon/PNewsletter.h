/*
 * Carries a newsletter sign-up from typed setters, which fill the inherited map under the wire
 * keys, to Subscribe, which takes that record and a callback for the outcome.
 */
#pragma once
// The newsletter section: subscribes an e-mail address to the game's newsletter.

#include <functional>
#include <string>

#include "portal/tallyon/PDictionary.h"
#include "portal/tallyon/PResponse.h"

namespace portal {

class Tallyon;

class PNewsletterOptions : public PDictionary {
public:
    using PDictionary::PDictionary;
    std::string TypeName() const override { return "PNewsletterOptions"; }
    std::string email() const { return GetString("email"); }
    void email(std::string value) { SetProperty("email", std::move(value)); }
    std::string firstname() const { return GetString("firstname"); }
    void firstname(std::string value) { SetProperty("firstname", std::move(value)); }
    std::string lastname() const { return GetString("lastname"); }
    void lastname(std::string value) { SetProperty("lastname", std::move(value)); }
    PDictionary fields() const { return GetDictionary("fields"); }
    // Stores a copy of the map, so later changes to the argument do not reach this record.
    void fields(const PDictionary& value) { SetProperty("fields", value.AsJson()); }
};

class PNewsletter {
public:
    explicit PNewsletter(Tallyon& api) : m_api(api) {}
    void Subscribe(PNewsletterOptions& options, std::function<void(const PResponse& response)> callback);

private:
    // A reference without ownership: the Tallyon object must outlive this one.
    Tallyon& m_api;
};

}  // namespace portal
