#pragma once
// The error types of the portal client. Operations with a callback hand these to it as a
// std::exception_ptr; operations without one throw them.
//
//   Exception                 the plain general error, base of all below
//   ApiException              the portal reported an error, or a reply was rejected
//     MalformedReplyException   a reply text that is not the JSON it claims to be
//   ServerException           a request failed below the service (no connection, time-out, ...)
//     HttpStatusException       the server answered with an HTTP error status
//     TallyonException          the score service answered with a failure
//   NoLoggedInUserException   declared for callers; the client never raises it
//   InvalidOperationException a precondition failed (no app id, wrong login state)
//   NotSupportedException     the operation needs a host web page, which the desktop has not
//   TimeoutException          an awaited answer did not come in time
//   ArgumentException         an argument no service could take (the message says why)
//   ArgumentOutOfRangeException an argument outside the range the operation takes
//   ArgumentNullException     a required argument was missing or empty

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace portal {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message = {}, std::exception_ptr inner = nullptr)
        : std::runtime_error(message), m_inner(std::move(inner)) {}

    std::string Message() const { return what(); }
    // The error that caused this one, or null.
    const std::exception_ptr& InnerException() const { return m_inner; }
    // "ApiException" and so on.
    virtual std::string TypeName() const { return "Exception"; }
    // Type and message, then " ---> " and the inner error's full text, if any.
    std::string FullText() const;

private:
    std::exception_ptr m_inner;
};

#define PORTAL_EXCEPTION_TYPE(Name, Base)                                                      \
    class Name : public Base {                                                                 \
    public:                                                                                    \
        Name() : Base() {}                                                                     \
        explicit Name(const std::string& message, std::exception_ptr inner = nullptr)          \
            : Base(message, std::move(inner)) {}                                               \
        std::string TypeName() const override { return #Name; }                                \
    };

PORTAL_EXCEPTION_TYPE(ApiException, Exception)
PORTAL_EXCEPTION_TYPE(MalformedReplyException, ApiException)
PORTAL_EXCEPTION_TYPE(ServerException, Exception)
PORTAL_EXCEPTION_TYPE(TallyonException, ServerException)
PORTAL_EXCEPTION_TYPE(NoLoggedInUserException, Exception)
PORTAL_EXCEPTION_TYPE(InvalidOperationException, Exception)
PORTAL_EXCEPTION_TYPE(NotSupportedException, Exception)
PORTAL_EXCEPTION_TYPE(TimeoutException, Exception)
PORTAL_EXCEPTION_TYPE(ArgumentException, Exception)
PORTAL_EXCEPTION_TYPE(ArgumentOutOfRangeException, Exception)

#undef PORTAL_EXCEPTION_TYPE

// The server answered, but with an HTTP error status (404, 500, ...). The message is the
// request's error text ("HTTP 500 Internal Server Error"); the reply body stays available.
class HttpStatusException : public ServerException {
public:
    HttpStatusException(const std::string& message, long status, std::string body)
        : ServerException(message), m_status(status), m_body(std::move(body)) {}
    std::string TypeName() const override { return "HttpStatusException"; }
    long StatusCode() const { return m_status; }
    const std::string& Body() const { return m_body; }

private:
    long m_status;
    std::string m_body;
};

// A required argument was missing; the message names it.
class ArgumentNullException : public Exception {
public:
    explicit ArgumentNullException(const std::string& parameter)
        : Exception("Value cannot be null or empty. (Parameter '" + parameter + "')"), m_parameter(parameter) {}
    std::string TypeName() const override { return "ArgumentNullException"; }
    const std::string& ParamName() const { return m_parameter; }

private:
    std::string m_parameter;
};

// ---- reading errors handed to callbacks ---------------------------------------------------------

// The message of the error (what()); empty for a null pointer.
std::string ErrorMessage(const std::exception_ptr& error);
// The full text (type, message, inner errors) of the error; empty for a null pointer.
std::string ErrorFullText(const std::exception_ptr& error);
// The type name of the error ("ServerException"); empty for a null pointer.
std::string ErrorTypeName(const std::exception_ptr& error);

// True when the error is of type E or derived from it.
template <class E>
bool ErrorIs(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace portal
