#pragma once
// Errors are values carrying a human-readable text; a failure that stops a
// program is shown to the user once, as that text. Neither a Result nor a
// Status may be dropped unread: the compiler says so.
//
// Both read the same way: `ok()` and `failed()`, `error()` once failed.
// Neither converts to bool, so a condition always says which way it asks.
#include <optional>
#include <string>
#include <utility>
#include <variant>

struct Error {
    std::string text;
};

// Either a value or an Error; `*` and `->` reach the value.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    bool failed() const { return !ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

// The outcome of an operation that yields nothing: success (`return {};`)
// or an Error:
//     if (auto bound = server.bind(port); bound.failed()) return alert(bound.error().text);
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    bool failed() const { return !ok(); }
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

#define KV_RESULT_CONCAT_(a, b) a##b
#define KV_RESULT_CONCAT(a, b) KV_RESULT_CONCAT_(a, b)

// Passes a failed step's error up from a function that returns a Status or
// a Result; the step is a Status, or a Result whose value is not needed:
//     RETURN_IF_FAILED(file.write(data));
#define RETURN_IF_FAILED(step)                                           \
    do {                                                                 \
        if (auto&& step_ = (step); step_.failed()) return step_.error(); \
    } while (false)

// Puts a Result's value into a new variable (or any place it can be
// assigned to), or passes its error up from a function that returns a Status
// or a Result:
//     TRY(auto image, gunzip(compressed, limit));
//     TRY(startup.browser, browserPath());
#define TRY(target, step) TRY_IMPL_(target, step, KV_RESULT_CONCAT(try_, __LINE__))
#define TRY_IMPL_(target, step, result)         \
    auto result = (step);                       \
    if (result.failed()) return result.error(); \
    target = std::move(result).value()
