/*
 * Fills a std::tm from the current time with the reentrant localtime_s or localtime_r, clearing it
 * on failure.
 */
#include "platform/LocalTime.h"

namespace platform
{

bool LocalCalendarTime(std::tm& out)
{
    out = std::tm{};
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) return false;
#if defined(_WIN32)
    if (localtime_s(&out, &now) == 0) return true;
#else
    if (localtime_r(&now, &out)) return true;
#endif
    out = std::tm{};
    return false;
}

} // namespace platform
