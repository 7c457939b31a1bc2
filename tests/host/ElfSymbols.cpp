/*
 * Parses a 64-bit ELF file that is read whole into memory. It checks the header and that the
 * section table lies inside the file, then walks every section. SHT_DYNSYM sections give the names
 * of defined global or weak symbols, and SHT_DYNAMIC sections give their DT_NEEDED names. Each
 * name is looked up in the string table the section's sh_link points at. Results are appended to
 * info, which is never cleared, and a failure writes "path: reason" to error when error is
 * non-null.
 */
#include "ElfSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace testelf
{

bool ReadDynamicInfo(const std::string& path, DynamicInfo& info, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, so it fails at the size check below rather
    // than separately.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    auto fail = [&](const char* why)
    {
        if (error) *error = path + ": " + why;
        return false;
    };
    if (bytes.size() < sizeof(Elf64_Ehdr)) return fail("too short for ELF");
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof(header));
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return fail("not a 64-bit ELF file");
    // The whole section table must fit in the bytes read before it is copied out, so the memcpy
    // below stays in bounds.
    if (header.e_shoff + std::size_t(header.e_shnum) * sizeof(Elf64_Shdr) > bytes.size())
        return fail("section table out of the file");
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), bytes.data() + header.e_shoff,
                sections.size() * sizeof(Elf64_Shdr));

    // An offset past the end gives an empty name, and strnlen is capped at the end of the buffer,
    // so a name without a terminator is cut there.
    auto text = [&](const Elf64_Shdr& strtab, std::size_t offset) -> std::string
    {
        const std::size_t at = strtab.sh_offset + offset;
        if (at >= bytes.size()) return {};
        return std::string(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at));
    };

    for (const Elf64_Shdr& section : sections)
    {
        // A section whose link names no section is skipped before its own bounds are checked.
        if (section.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strtab = sections[section.sh_link];
        // One section reaching past the file fails the whole read, even a section of another type.
        if (section.sh_offset + section.sh_size > bytes.size())
            return fail("section out of the file");
        if (section.sh_type == SHT_DYNSYM)
        {
            // Integer division drops a partial trailing entry; for example, 100 bytes over 24-byte
            // Elf64_Sym entries reads 4 symbols.
            const std::size_t count = section.sh_size / sizeof(Elf64_Sym);
            for (std::size_t i = 0; i < count; ++i)
            {
                Elf64_Sym symbol;
                std::memcpy(&symbol, bytes.data() + section.sh_offset + i * sizeof(Elf64_Sym),
                            sizeof(symbol));
                const int binding = ELF64_ST_BIND(symbol.st_info);
                // Undefined entries are imports and local bindings are invisible to the linker, so
                // neither counts as a defined symbol.
                if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                    continue;
                info.definedSymbols.push_back(text(strtab, symbol.st_name));
            }
        }
        else if (section.sh_type == SHT_DYNAMIC)
        {
            const std::size_t count = section.sh_size / sizeof(Elf64_Dyn);
            for (std::size_t i = 0; i < count; ++i)
            {
                Elf64_Dyn entry;
                std::memcpy(&entry, bytes.data() + section.sh_offset + i * sizeof(Elf64_Dyn),
                            sizeof(entry));
                // DT_NULL ends the dynamic array, so padding entries after it are never read as
                // DT_NEEDED.
                if (entry.d_tag == DT_NULL) break;
                if (entry.d_tag == DT_NEEDED) info.needed.push_back(text(strtab, entry.d_un.d_val));
            }
        }
    }
    return true;
}

} // namespace testelf
