/*
 * Reads an ELF64 file's function symbols into a list sorted by start address, and names the
 * function that holds a given address. The constructor loads the whole file, checks the magic and
 * the 64-bit class, picks .symtab or else .dynsym, and keeps each defined function symbol of
 * nonzero size with its demangled name; any check that fails leaves the list empty. functionAt
 * binary-searches that list. locateReturnAddress ties it to the running process: dladdr finds the
 * loaded object and its base, and each object's table is built once into a static map guarded by a
 * mutex.
 */
#include "SymbolTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

namespace
{
// A file that cannot be opened yields an empty vector, which the header check in the constructor
// then rejects.
std::vector<char> readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Falls back to the raw name whenever demangling fails, as it does for plain C names, which
// __cxa_demangle reports with a nonzero status; the unique_ptr frees the buffer it returns.
std::string demangle (const char* name)
{
    int status = 0;
    const std::unique_ptr<char, decltype (&std::free)> demangled (abi::__cxa_demangle (name, nullptr, nullptr, &status),
                                                                  &std::free);
    return status == 0 && demangled != nullptr ? std::string (demangled.get()) : std::string (name);
}

// Gives a pointer to count objects of type T at offset only if they lie wholly inside file. The
// test subtracts offset from the size instead of adding it to the length, so a huge offset cannot
// wrap around. Example: in a 100-byte file, offset 96 with an 8-byte T gives nullptr, since 8 >
// 100 - 96.
template <typename T>
const T* at (const std::vector<char>& file, std::uint64_t offset, std::uint64_t count = 1)
{
    if (offset > file.size() || count * sizeof (T) > file.size() - offset)
        return nullptr;

    return reinterpret_cast<const T*> (file.data() + offset);
}

/** The loaded object that holds address, with the path its table is read from. */
bool findObject (const void* address, std::string& path, std::uintptr_t& base)
{
    Dl_info info {};

    if (dladdr (address, &info) == 0 || info.dli_fbase == nullptr)
        return false;

    // Finds the object that holds this very function, to tell whether address lies in the main
    // program.
    Dl_info self {};
    dladdr (reinterpret_cast<const void*> (&findObject), &self);

    // The dynamic linker names the program itself by argv[0] alone.
    path = info.dli_fbase == self.dli_fbase ? "/proc/self/exe" : (info.dli_fname != nullptr ? info.dli_fname : "");
    base = reinterpret_cast<std::uintptr_t> (info.dli_fbase);
    return ! path.empty();
}
} // namespace

SymbolTable::SymbolTable (const std::string& path)
{
    const auto file = readFile (path);
    const auto* header = at<Elf64_Ehdr> (file, 0);

    if (header == nullptr || std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0
        || header->e_ident[EI_CLASS] != ELFCLASS64)
        return;

    // Only shared objects and position-independent programs (ET_DYN) hold symbol values relative
    // to the load base; a fixed-address program holds absolute addresses, so locateReturnAddress
    // subtracts the base only in the first case.
    loadBaseRelative = header->e_type == ET_DYN;
    const auto* sections = at<Elf64_Shdr> (file, header->e_shoff, header->e_shnum);

    if (sections == nullptr)
        return;

    const auto* end = sections + header->e_shnum;
    // .symtab names every function, hidden ones included; .dynsym, the fallback, names only the
    // dynamic symbols.
    auto table = std::find_if (sections, end, [] (const auto& s) { return s.sh_type == SHT_SYMTAB; });

    if (table == end)
        table = std::find_if (sections, end, [] (const auto& s) { return s.sh_type == SHT_DYNSYM; });

    // sh_link names the section that holds the symbol names, so it must index a real section.
    if (table == end || table->sh_link >= header->e_shnum)
        return;

    const auto& names = sections[table->sh_link];
    const auto numSymbols = table->sh_size / sizeof (Elf64_Sym);
    const auto* symbols = at<Elf64_Sym> (file, table->sh_offset, numSymbols);

    // Both the symbol array and the whole name section must lie inside the file, so that every
    // name offset passing the st_name check below points into it.
    if (symbols == nullptr || at<char> (file, names.sh_offset, names.sh_size) == nullptr)
        return;

    for (std::uint64_t i = 0; i < numSymbols; ++i)
    {
        const auto& symbol = symbols[i];

        // Skips non-functions, undefined imports, zero-size symbols, which could hold no address,
        // and names whose offset falls outside the string section.
        if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0
            || symbol.st_name >= names.sh_size)
            continue;

        const auto* name = file.data() + names.sh_offset + symbol.st_name;
        functions.push_back ({ symbol.st_value, symbol.st_value + symbol.st_size, demangle (name) });
    }

    // Sorted by start so that functionAt can binary-search.
    std::sort (functions.begin(), functions.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
}

std::string SymbolTable::functionAt (std::uintptr_t address) const
{
    // Finds the first function that starts above address; the one before it has the greatest start
    // not above address and is the candidate. Example: functions at 0x100 (size 0x20) and at
    // 0x200. Address 0x110 gives next at 0x200 and the candidate 0x100, whose end 0x120 holds it.
    // Address 0x130 falls in the gap and gives an empty name.
    auto next = std::upper_bound (
        functions.begin(), functions.end(), address, [] (auto a, const auto& f) { return a < f.start; });

    if (next == functions.begin())
        return {};

    const auto& function = *std::prev (next);
    return address < function.end ? function.name : std::string();
}

bool SymbolTable::namesFunctionStartingWith (const std::string& prefix) const
{
    // rfind with position 0 can only match at the start of the name.
    return std::any_of (
        functions.begin(), functions.end(), [&] (const auto& f) { return f.name.rfind (prefix, 0) == 0; });
}

SymbolTable::Location SymbolTable::locateReturnAddress (const void* returnAddress)
{
    // The call instruction ends where the return address starts, and may be
    // the last of its function.
    const auto* callSite = static_cast<const char*> (returnAddress) - 1;
    std::string path;
    std::uintptr_t base = 0;

    if (! findObject (callSite, path, base))
        return {};

    // Function-local statics, built on the first call and shared by every thread. The lock covers
    // both the lookup and the table's construction, so each path is read at most once.
    static std::mutex tablesLock;
    static std::map<std::string, SymbolTable> tables;
    const std::lock_guard<std::mutex> lock (tablesLock);
    // try_emplace builds the SymbolTable from path only when path is not yet a key. A file that
    // fails to read is stored as an empty table and is never read again.
    auto table = tables.try_emplace (path, path).first;
    const auto address = reinterpret_cast<std::uintptr_t> (callSite);
    // Example: for a shared object loaded at base 0x7f0000000000, a call site at 0x7f0000001234 is
    // looked up at offset 0x1234.
    const auto offset = table->second.loadBaseRelative ? address - base : address;
    return { path, table->second.functionAt (offset) };
}
