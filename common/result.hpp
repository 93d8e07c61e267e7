#pragma once
// Errors are values carrying a human-readable text; a failure that stops a
// program is shown to the user once, as that text.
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
class Result {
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

// The result of an operation that yields nothing: empty means success.
using Status = std::optional<Error>;
