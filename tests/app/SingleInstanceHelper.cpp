// vemorin-instance-helper [--gate] ARGUMENT...: the start-up's mode choice on the arguments, as
// the program makes it, with its decision printed: "help", "handed-over", or "window <kind>"
// and one "path <bytes>" line per path of the request, then one "notice <text>" line for each
// message the choice gave the user. With --gate the collecting instance
// prints "collecting" once its socket is up and waits for its standard input to close before
// it waits for the others, so that a test can start them knowing who collects.

#include "app/StartupCommandLine.h"
#include "fs/PathUtils.h"
#include "support/Prompt.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool gate = argc > 1 && std::strcmp(argv[1], "--gate") == 0;
    std::vector<std::string> arguments{argv[0]};
    for (int i = gate ? 2 : 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    CommandLine commandLine;
    if (!ParseCommandLine(arguments, GetModulePath(), commandLine)) {
        std::puts("help");
        return 0;
    }
    CHeadlessPrompt prompt;
    prompt.SetEcho(false);
    CPrompt::Install(&prompt);
    CSingleInstance instance;
    if (gate) {
        instance.SetCollectingHook([] {
            std::puts("collecting");
            std::fflush(stdout);
            char c = 0;
            while (read(STDIN_FILENO, &c, 1) > 0) { }
        });
    }
    const StartupDecision decision = ChooseStartupMode(commandLine, instance);
    const auto printNotices = [&prompt] {
        for (const CHeadlessPrompt::Message& message : prompt.Messages())
            std::printf("notice %s\n", message.text.c_str());
    };
    if (!decision.showWindow) {
        std::puts("handed-over");
        printNotices();
        return 0;
    }
    std::printf("window %u\n", static_cast<unsigned>(decision.request.kind));
    if (decision.request.kind == StartupRequest::PathList) {
        for (const std::string& path : decision.request.paths)
            std::printf("path %s\n", path.c_str());
    } else if (decision.request.kind != StartupRequest::None) {
        std::printf("path %s\n", decision.request.path.c_str());
    }
    printNotices();
    return 0;
}
