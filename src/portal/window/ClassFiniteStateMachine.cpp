/*
 * Demangles a runtime type's name and cuts its qualifiers, for the state machine's exception
 * messages.
 */
#include "portal/window/ClassFiniteStateMachine.h"

#include <cxxabi.h>

#include <cstdlib>

namespace portal {

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    const auto colon = name.rfind("::");
    // Adding 2 skips both colons: "portal::LoginState" gives "LoginState".
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace portal
