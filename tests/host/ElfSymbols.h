#pragma once
// Reads what a shared object shows a host's dynamic linker: its defined
// dynamic symbols and its DT_NEEDED libraries. 64-bit ELF; the Windows build
// reads a PE32+ DLL's export names and imported DLLs instead (PeSymbols.cpp).

#include <string>
#include <vector>

namespace testelf
{

struct DynamicInfo
{
    std::vector<std::string> definedSymbols; // global or weak, defined in the file
    std::vector<std::string> needed;         // DT_NEEDED entries
};

// False (and *error set) when the file cannot be read as 64-bit ELF (PE32+).
bool ReadDynamicInfo(const std::string& path, DynamicInfo& info, std::string* error);

} // namespace testelf
