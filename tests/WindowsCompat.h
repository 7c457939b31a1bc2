#pragma once
// Forced into every test source of the Windows build (tests/CMakeLists.txt):
// the few POSIX calls the tests use to set up their environment, mapped onto
// the C runtime's. Setting a variable to "" removes it there, which the tests
// treat like unset anyway.

#if defined(_WIN32)
#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "") == 0 ? 0 : -1;
}
#endif
