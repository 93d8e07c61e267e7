#include <gtest/gtest.h>

#include "common/platform/process.hpp"

TEST(WindowsCommandLine, QuotesLikeTheCRuntime) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    for (const auto& c : std::vector<Case>{
             {{"--app=http://127.0.0.1:43182/"}, R"(p --app=http://127.0.0.1:43182/)"},
             {{"--user-data-dir=C:\\Users\\A B\\Data"}, R"(p "--user-data-dir=C:\Users\A B\Data")"},
             {{"C:\\dir with space\\"}, R"(p "C:\dir with space\\")"},
             {{"say \"hi\""}, R"(p "say \"hi\"")"},
             {{""}, R"(p "")"},
             {{"a\\\\b"}, R"(p a\\b)"},
         }) {
        EXPECT_EQ(platform::windowsCommandLine("p", c.args), c.line);
    }
}
