#pragma once
// lib_magic64.so as the program sees it: opened at run time from the test program's folder.

#include "lib_magic64.h"

#include <string>
#include <vector>

struct LoadedLibrary {
    LoadedLibrary();
    ~LoadedLibrary();
    void* handle = nullptr;
    lm64_open_fn open = nullptr;
    lm64_close_fn close = nullptr;
    lm64_load_fn load = nullptr;
    lm64_file_fn file = nullptr;
    lm64_buffer_fn buffer = nullptr;
    lm64_error_fn error = nullptr;
    lm64_setflags_fn setflags = nullptr;
    lm64_setparam_fn setparam = nullptr;
    lm64_get_extended_results_fn extended = nullptr;
    lm64_interface_fn stream = nullptr;
    lm64_list_extended_fn list = nullptr;
    lm64_compile_fn compile = nullptr;
    lm64_check_fn check = nullptr;
};

const LoadedLibrary& Library();
std::string ExecutableFolder();
// Runs a program with arguments (no shell) and returns its standard output without the last
// line feed.
std::string RunProgram(const std::vector<std::string>& argv);

struct Match {
    std::string description, mime, extensions;
};
struct Identified {
    std::string answer;
    std::vector<Match> matches;
    std::string encoding1, encoding2, encoding3;
};
Identified ReadExtended(void* cookie, const char* answer);
