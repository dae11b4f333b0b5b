/*
 * Reads a held std::exception_ptr as its message, its type name or its full chain of causes. Each
 * reader rethrows the pointer to reach the object and catches it again on the spot; a null pointer
 * gives an empty text.
 */
#include "portal/core/KovraExceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace portal {

namespace {

std::string Demangled(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the owner must release it with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

std::string Exception::FullText() const {
    std::string text = TypeName();
    // An empty message drops the colon too. With a cause the text reads "A: x ---> B: y",
    // recursing through ErrorFullText.
    if (const char* message = what(); *message) text += std::string(": ") + message;
    if (m_inner) text += " ---> " + ErrorFullText(m_inner);
    return text;
}

std::string ErrorMessage(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string ErrorFullText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.FullText();
    } catch (const std::exception& e) {
        return Demangled(typeid(e)) + ": " + e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string ErrorTypeName(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.TypeName();
    } catch (const std::exception& e) {
        // typeid on the caught reference yields the thrown type, such as std::runtime_error, not
        // std::exception.
        return Demangled(typeid(e));
    } catch (...) {
        return "unknown";
    }
}

}  // namespace portal
