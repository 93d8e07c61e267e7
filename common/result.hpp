#pragma once
// Errors are values carrying a human-readable text; a failure that stops a
// program is shown to the user once, as that text. Neither a Result nor a
// Status may be dropped unread: the compiler says so.
#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Error {
    std::string text;
};

// Either a value or an Error. Kept tiny on purpose: `ok()`, `value()`,
// `error()`.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// The outcome of an operation that yields nothing: success (`return {};`)
// or an Error. As a condition it is true when the operation failed, and
// `*` and `->` reach the error:
//     if (auto failed = server.bind(port)) return alert(failed->text);
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return !ok(); }
    const Error& error() const { return *error_; }
    const Error& operator*() const { return error(); }
    const Error* operator->() const { return &error(); }

private:
    std::optional<Error> error_;
};

// Passes a failed step's error up from a function that returns a Status or
// a Result:  RETURN_IF_FAILED(file.write(data));
// The step must be a Status: a Result reads the other way round as a
// condition, so it does not compile here.
#define RETURN_IF_FAILED(step)                                 \
    do {                                                       \
        if (::Status failed_ = (step)) return failed_.error(); \
    } while (false)
