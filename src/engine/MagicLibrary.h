#pragma once
// The binding to the magic library, lib_magic64.so, loaded at run time from the executable's
// folder, or from its private folder for an installed program. It is accepted only when all 21
// exports resolve.

#include "fs/InstallLayout.h"
#include "lib_magic64.h"
#include "platform/ModuleLoader.h"

#include <functional>
#include <string>

class CMagicLibrary {
public:
    using ErrorSink = std::function<void(const std::string&)>;

    CMagicLibrary() = default;
    CMagicLibrary(const CMagicLibrary&) = delete;
    CMagicLibrary& operator=(const CMagicLibrary&) = delete;
    ~CMagicLibrary();

    // Loads lib_magic64.so from the executable's folder, or from the private library folder when
    // only that one holds it (an installed program). Succeeds at once when already loaded.
    // Failures go to reportError: "Error loading lib_magic64.so" when the file does not load,
    // "Error loading lib_magic64.so functions" when an export is missing.
    bool Load(const ErrorSink& reportError = {});
    // The same from folder (with or without its trailing "/").
    bool Load(const std::string& folder, const ErrorSink& reportError = {});
    // Frees the module and forgets the entry points; succeeds also when nothing was loaded.
    bool Unload();

    bool IsLoaded() const { return loaded_; }
    // The file that was loaded, empty when none.
    const std::string& ModulePath() const { return path_; }

    // The entry points, in the order they are resolved.
    lm64_open_fn magic_open = nullptr;
    lm64_close_fn magic_close = nullptr;
    lm64_getpath_fn magic_getpath = nullptr;
    lm64_file_fn magic_file = nullptr;
    lm64_descriptor_fn magic_descriptor = nullptr;
    lm64_buffer_fn magic_buffer = nullptr;
    lm64_error_fn magic_error = nullptr;
    lm64_getflags_fn magic_getflags = nullptr;
    lm64_setflags_fn magic_setflags = nullptr;
    lm64_version_fn magic_version = nullptr;
    lm64_load_fn magic_load = nullptr;
    lm64_load_buffers_fn magic_load_buffers = nullptr;
    lm64_compile_fn magic_compile = nullptr;
    lm64_check_fn magic_check = nullptr;
    lm64_list_fn magic_list = nullptr;
    lm64_errno_fn magic_errno = nullptr;
    lm64_setparam_fn magic_setparam = nullptr;
    lm64_getparam_fn magic_getparam = nullptr;
    lm64_get_extended_results_fn magic_get_extended_results = nullptr;
    lm64_interface_fn magic_interface = nullptr;
    lm64_list_extended_fn magic_list_extended = nullptr;

private:
    bool ResolveAll();
    template <class Function>
    bool Resolve(Function& entry, const char* name);
    void ClearEntryPoints();

    platform::ModuleHandle module_ = nullptr;
    bool loaded_ = false;
    std::string path_;
};
