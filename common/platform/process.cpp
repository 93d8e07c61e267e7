#include "process.hpp"

namespace platform {

Process::Process(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}

namespace {

// One argument, quoted so that the C runtime's parser gives it back
// unchanged: backslashes double only before a quote or the closing quote.
void appendQuoted(std::string& out, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        out += arg;
        return;
    }
    out += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
}

}  // namespace

std::string exitStatusText(unsigned long code) {
    return "exit status " + std::to_string(code);
}

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line;
    appendQuoted(line, program);
    for (const auto& arg : args) {
        line += ' ';
        appendQuoted(line, arg);
    }
    return line;
}

}  // namespace platform
