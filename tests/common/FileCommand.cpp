/*
 * Runs `file` through a shell pipe, errors included, and keeps the first line; empty when popen
 * fails.
 */
#include "common/FileCommand.h"

#include <stdio.h>

std::string FileSays(const std::string& arguments)
{
    std::string text;
    if (FILE* pipe = popen(("file " + arguments + " 2>&1").c_str(), "r")) {
        char chunk[4096];
        while (fgets(chunk, sizeof chunk, pipe))
            text += chunk;
        pclose(pipe);
    }
    return text.substr(0, text.find('\n'));
}
