/*
 * Binds the magic library's exports to function pointers at run time. Load builds the file's path,
 * opens the module and has ResolveAll look up each export by name; one missing export undoes the
 * whole load through Unload. The entry points may be called only while IsLoaded is true, because
 * Unload sets them back to null.
 */
#include "engine/MagicLibrary.h"

CMagicLibrary::~CMagicLibrary()
{
    Unload();
}

bool CMagicLibrary::Load(const ErrorSink& reportError)
{
    const std::string directory = platform::ExecutableDirectory();
    return Load(IsInstalledProgram(directory) ? InstalledLibraryDirectory(directory) : directory, reportError);
}

bool CMagicLibrary::Load(const std::string& folder, const ErrorSink& reportError)
{
    // The folder is not compared: a module already loaded from elsewhere stays, so switching
    // folders takes an Unload first.
    if (loaded_)
        return true;
    std::string path = folder;
    // "/opt/x" and "/opt/x/" both become "/opt/x/lib_magic64.so". An empty folder gets no slash,
    // which would point at the root directory.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += kMagicLibraryFileName;
    module_ = platform::LoadModule(path);
    if (!module_) {
        if (reportError)
            reportError(std::string("Error loading ") + kMagicLibraryFileName);
        return false;
    }
    if (!ResolveAll()) {
        // loaded_ is still false, but module_ is set and some entry points may be filled; Unload
        // drops both, so a later Load starts afresh.
        Unload();
        if (reportError)
            reportError(std::string("Error loading ") + kMagicLibraryFileName + " functions");
        return false;
    }
    path_ = path;
    loaded_ = true;
    return true;
}

bool CMagicLibrary::Unload()
{
    // The state is cleared whatever this returns, so the object counts as unloaded even after a
    // false.
    bool unloaded = platform::UnloadModule(module_);
    module_ = nullptr;
    loaded_ = false;
    path_.clear();
    ClearEntryPoints();
    return unloaded;
}

template <class Function>
bool CMagicLibrary::Resolve(Function& entry, const char* name)
{
    // The cast takes its type from entry and nothing checks the signature, so each name must be
    // paired with the matching pointer.
    entry = reinterpret_cast<Function>(platform::FindModuleSymbol(module_, name));
    return entry != nullptr;
}

bool CMagicLibrary::ResolveAll()
{
    // Stops at the first missing name, leaving later pointers untouched. An added export also
    // needs its line in ClearEntryPoints.
    return Resolve(magic_open, "magic_open") && Resolve(magic_close, "magic_close") &&
           Resolve(magic_getpath, "magic_getpath") && Resolve(magic_file, "magic_file") &&
           Resolve(magic_descriptor, "magic_descriptor") && Resolve(magic_buffer, "magic_buffer") &&
           Resolve(magic_error, "magic_error") && Resolve(magic_getflags, "magic_getflags") &&
           Resolve(magic_setflags, "magic_setflags") && Resolve(magic_version, "magic_version") &&
           Resolve(magic_load, "magic_load") && Resolve(magic_load_buffers, "magic_load_buffers") &&
           Resolve(magic_compile, "magic_compile") && Resolve(magic_check, "magic_check") &&
           Resolve(magic_list, "magic_list") && Resolve(magic_errno, "magic_errno") &&
           Resolve(magic_setparam, "magic_setparam") && Resolve(magic_getparam, "magic_getparam") &&
           Resolve(magic_get_extended_results, "magic_get_extended_results") &&
           Resolve(magic_interface, "magic_interface") && Resolve(magic_list_extended, "magic_list_extended");
}

void CMagicLibrary::ClearEntryPoints()
{
    magic_open = nullptr;
    magic_close = nullptr;
    magic_getpath = nullptr;
    magic_file = nullptr;
    magic_descriptor = nullptr;
    magic_buffer = nullptr;
    magic_error = nullptr;
    magic_getflags = nullptr;
    magic_setflags = nullptr;
    magic_version = nullptr;
    magic_load = nullptr;
    magic_load_buffers = nullptr;
    magic_compile = nullptr;
    magic_check = nullptr;
    magic_list = nullptr;
    magic_errno = nullptr;
    magic_setparam = nullptr;
    magic_getparam = nullptr;
    magic_get_extended_results = nullptr;
    magic_interface = nullptr;
    magic_list_extended = nullptr;
}
