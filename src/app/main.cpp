#include <cstdio>
#include <string>
#include <vector>

#include "app/App.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Velto::AppOptions options;
    std::string output;
    switch (Velto::ParseCommandLine(args, options, output)) {
    case Velto::CommandLineResult::ExitSuccess:
        std::fputs(output.c_str(), stdout);
        return 0;
    case Velto::CommandLineResult::ExitFailure:
        std::fputs(output.c_str(), stderr);
        return 2;
    case Velto::CommandLineResult::Run:
        break;
    }
    Velto::App app(std::move(options));
    return app.Main();
}
