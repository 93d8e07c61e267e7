/*
 * Turns a small JSON request into a window state change made over DevTools, and the outcome back
 * into JSON. The endpoint decodes the body, refuses unknown actions, and hands the rest to
 * WindowControl, which gives a fixed answer until it has been switched to the browser window. From
 * then on each action finds the target, opens its own connection, reads the state, and if needed
 * asks for a change and polls until it shows. A lock is held for the whole of a browser action, so
 * their commands don't interleave.
 */
#include "window_action.hpp"

#include <nlohmann/json.hpp>
#include <thread>

#include "devtools_target.hpp"

namespace host {

namespace {

constexpr std::string_view kFullscreen = "fullscreen";

// The endpoint must apply this check before windowAction(), which doesn't validate:
// browserWindowAction() treats whatever is not "status" or "exit" as "enter".
bool isAction(std::string_view action) {
    return action == "status" || action == "enter" || action == "exit";
}

// Folds ASCII letters alone and ignores the locale; other bytes must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// bounds.windowState of a Browser.getWindowBounds result; empty when absent.
Result<std::string> windowStateOf(const nlohmann::json& result) {
    // Missing or null members count as an absent state, but a member of the wrong type is an
    // error. {"bounds":{}} gives an empty string, {"bounds":[]} a failure.
    if (!result.is_object()) return Error{devtools::kInvalidResponse};
    auto bounds = result.find("bounds");
    if (bounds == result.end() || bounds->is_null()) return std::string();
    if (!bounds->is_object()) return Error{devtools::kInvalidResponse};
    auto state = bounds->find("windowState");
    if (state == bounds->end() || state->is_null()) return std::string();
    if (!state->is_string()) return Error{devtools::kInvalidResponse};
    return state->get<std::string>();
}

}  // namespace

WindowControl::WindowControl(platform::Path profileDir, WindowTiming timing)
    : profileDir_(std::move(profileDir)), timing_(timing) {}

void WindowControl::useBrowserWindow() {
    browserWindow_.store(true);
}

WindowOutcome WindowControl::windowAction(std::string_view action) {
    // Answered without taking actionLock_, so requests during startup return at once.
    if (!browserWindow_.load()) return {"normal", Error{kStillStarting}};
    return browserWindowAction(action);
}

WindowOutcome WindowControl::browserWindowAction(std::string_view action) {
    // Held through the polling too: with the default timing a change that never shows keeps later
    // actions waiting for at least 12 × 100 ms.
    std::lock_guard lock(actionLock_);

    // Looked up afresh for every action, so nothing about an earlier browser endpoint or target is
    // remembered.
    auto target = devtools::findTarget(profileDir_);
    if (target.failed()) return {"", target.error()};
    auto dialed = devtools::Ws::dial(target->endpoint.address, target->endpoint.browserPath, timing_.ws);
    if (dialed.failed()) return {"", dialed.error()};
    // Refers into `dialed`, which must therefore outlive every use of ws, including those inside
    // readState.
    auto& ws = **dialed;  // closed when the action returns

    nlohmann::json window;
    if (auto called = ws.call("Browser.getWindowForTarget", {{"targetId", target->id}}, &window); called.failed())
        return {"", called};
    // A result that is not an object gives end(), so the next line handles it together with a
    // missing member before anything is dereferenced.
    auto windowId = window.is_object() ? window.find("windowId") : window.end();
    if (windowId == window.end() || !windowId->is_number_integer()) return {"", Error{devtools::kInvalidResponse}};
    const auto id = windowId->get<std::int64_t>();

    // Serves both the first read and each poll; a failure leaves the state empty, as nothing was
    // learned.
    auto readState = [&]() -> WindowOutcome {
        nlohmann::json bounds;
        if (auto called = ws.call("Browser.getWindowBounds", {{"windowId", id}}, &bounds); called.failed())
            return {"", called};
        auto state = windowStateOf(bounds);
        if (state.failed()) return {"", state.error()};
        return {*state, {}};
    };

    auto current = readState();
    if (current.error.failed() || action == "status") return current;

    std::string wanted;
    if (action == "exit") {
        // A maximized window is left as it is; sending "normal" would shrink a window that was not
        // fullscreen to begin with.
        if (current.state != kFullscreen) return current;
        wanted = "normal";
    } else {
        if (current.state == kFullscreen) return current;
        wanted = kFullscreen;
    }

    // The ordered type keeps members as inserted, which fixes the text of the command.
    nlohmann::ordered_json params;
    params["bounds"] = {{"windowState", wanted}};
    params["windowId"] = id;
    if (auto called = ws.call("Browser.setWindowBounds", params); called.failed()) return {current.state, called};

    // The browser may apply the change some time after its reply.
    std::string last = current.state;
    // Sleeps before each read, so even an immediate change is reported one interval later.
    for (int poll = 0; poll < timing_.polls; ++poll) {
        std::this_thread::sleep_for(timing_.pollInterval);
        auto now = readState();
        if (now.error.failed()) return now;
        last = now.state;
        // Leaving is complete in any state but fullscreen: a browser that goes back to "maximized"
        // instead of the requested "normal" also counts.
        const bool reached = action == "exit" ? last != kFullscreen : last == kFullscreen;
        if (reached) return now;
    }
    return {last, Error{kNotChanged}};
}

std::optional<std::string> requestedAction(std::string_view body) {
    // One JSON value from the first bytes; whatever follows it is not read
    // (a parse that is not strict stops after the first value). The library's
    // own document builder, so duplicate keys fold as in any other parse.
    const std::string_view text = body.substr(0, kWindowBodyLimit);
    nlohmann::ordered_json request;
    // The false turns exceptions off, so malformed input is reported through the parse result and
    // is_errored().
    nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json> builder(request, false);
    const bool parsed = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder,
                                                          nlohmann::ordered_json::input_format_t::json,
                                                          /*strict=*/false);
    if (!parsed || builder.is_errored()) return std::nullopt;
    if (!request.is_object()) return std::nullopt;
    std::optional<std::string> action;
    // Insertion order is kept, so {"action":"enter","Action":"exit"} gives "exit". A spelling with
    // a non-string value rejects the whole body, even beside a valid one.
    for (const auto& [name, value] : request.items()) {
        if (!sameIgnoringCase(name, "action")) continue;
        if (!value.is_string()) return std::nullopt;
        action = value.get<std::string>();  // the last spelling wins
    }
    return action;
}

std::string windowReply(std::string_view action, const WindowOutcome& outcome) {
    nlohmann::ordered_json reply;
    reply["action"] = action;
    if (outcome.error.failed()) reply["error"] = outcome.error.error().text;
    reply["ok"] = outcome.error.ok();
    reply["state"] = outcome.state;
    // The replace handler substitutes invalid UTF-8, where the default would throw; the error text
    // and state can come from the browser.
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

http::Handler windowEndpoint(std::shared_ptr<WindowControl> control) {
    // The captured shared_ptr keeps the control alive as long as the handler exists.
    return [control](const http::Request& request) {
        auto action = requestedAction(request.body());
        if (!action || !isAction(*action)) return http::textResponse(400, kInvalidAction);
        auto outcome = control->windowAction(*action);
        http::Response response{boost::beast::http::status::ok, request.version()};
        response.set(boost::beast::http::field::content_type, "application/json");
        response.body() = windowReply(*action, outcome);
        response.prepare_payload();
        return response;
    };
}

}  // namespace host
