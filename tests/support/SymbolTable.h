#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** The functions of one ELF file, read from its full symbol table, so that a
    return address can be named even inside a module that exports almost
    nothing (the plug-in hides every symbol but its entry points). */
class SymbolTable
{
public:
    /** Reads the file's .symtab, or its .dynsym when it was stripped; a file
        that cannot be read gives an empty table. */
    explicit SymbolTable (const std::string& path);

    /** The demangled name of the function that holds address (relative to the
        load base for shared objects and position-independent programs), or an
        empty string. */
    std::string functionAt (std::uintptr_t address) const;

    /** True if some function's name starts with prefix. */
    bool namesFunctionStartingWith (const std::string& prefix) const;

    /** Where a code address of this process lies. */
    struct Location
    {
        std::string object; // the file of the loaded object, empty if none holds it
        std::string function; // empty if its symbol table does not name it
    };

    /** Names a return address (it looks one byte back, inside the call).
        Reads each object's table once, under a lock; allocates, so call it
        only once the work counted is over. */
    static Location locateReturnAddress (const void* returnAddress);

private:
    struct Function
    {
        std::uintptr_t start;
        std::uintptr_t end;
        std::string name;
    };

    std::vector<Function> functions;
    bool loadBaseRelative = true;
};
