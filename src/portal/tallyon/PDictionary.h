#pragma once
// The base of every score-service record: a string-keyed map of JSON values that keeps the order
// in which keys were added. A record is sent by writing the map as a JSON object and read back
// from a decoded reply object.
//
// The typed getters read a value through its text form, the way the service's numbers and flags
// have always been read: GetLong on 25 reads "25" and gives 25, on 25.5 reads "25.5" and gives 0;
// GetBool reads "True"/"False" in any case. A null value reads like an absent key.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/Json.h"

namespace portal {

using Json = services::Json;

class PDictionary {
public:
    PDictionary() = default;
    // Copies every entry of `map` (an object; anything else gives an empty record).
    explicit PDictionary(const Json& map);
    virtual ~PDictionary() = default;
    PDictionary(const PDictionary&) = default;
    PDictionary& operator=(const PDictionary&) = default;

    // Replaces the entry or adds it at the end.
    void SetProperty(std::string_view key, Json value);
    void Remove(std::string_view key);
    bool ContainsKey(std::string_view key) const;
    // The value under `key`, or null when there is none.
    const Json* Find(std::string_view key) const;
    std::size_t Count() const { return m_map.size(); }

    // The whole record as a JSON object (what is sent).
    const Json& AsJson() const { return m_map; }

    // The text form of the "name" entry, or "No name field for type: " and the type name.
    virtual std::string ToString() const;
    // The record's type name ("PlayerScore").
    virtual std::string TypeName() const { return "PDictionary"; }

    // Absent: "". Present: the text form.
    std::string GetString(std::string_view key) const;
    // Absent or unparsable: 0.
    std::int64_t GetLong(std::string_view key) const;
    std::int32_t GetInt(std::string_view key) const;
    float GetFloat(std::string_view key) const;
    // Absent or unparsable: false.
    bool GetBool(std::string_view key) const;
    // The nested record, or a new empty one when absent or not a map.
    PDictionary GetDictionary(std::string_view key) const;
    // The same, but nothing when the stored value is null.
    std::optional<PDictionary> GetNullableDictionary(std::string_view key) const;
    // A list of the elements as T when the value is a list whose elements are all of type T;
    // nothing otherwise.
    template <class T>
    std::optional<std::vector<T>> GetList(std::string_view key) const;

    // The text form of a value: a string as it is, true/false as "True"/"False", a whole number in
    // decimal, another number in the shortest form that reads back the same, null as "", a list or
    // map as its JSON text.
    static std::string TextForm(const Json& value);

    // The entries of a reply object other than `keys`, in order (for records whose constructor
    // converts some entries itself). Anything but an object gives an empty object.
    static Json WithoutKeys(const Json& reply, std::initializer_list<std::string_view> keys);

protected:
    // The stored value, or null for an absent key or a null value.
    const Json* Value(std::string_view key) const;

private:
    Json m_map = Json::object();
};

template <class T>
std::optional<std::vector<T>> PDictionary::GetList(std::string_view key) const {
    const Json* value = Value(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<T> out;
    out.reserve(value->size());
    for (const auto& element : *value) {
        try {
            out.push_back(element.template get<T>());
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace portal
