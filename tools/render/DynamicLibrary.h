#pragma once
// Opening a loadable module and finding its exported functions. One of the
// render tool's few OS-facing files.

#include <memory>
#include <string>

namespace ffglrender
{

class DynamicLibrary
{
public:
    // Loads the file with every symbol bound now, so a module missing a
    // dependency fails here with the loader's message in *error rather than in
    // the middle of a frame.
    static std::unique_ptr<DynamicLibrary> Open(const std::string& path, std::string* error);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    void* Symbol(const char* name) const;

private:
    DynamicLibrary() = default;
    void* handle_ = nullptr;
};

} // namespace ffglrender
