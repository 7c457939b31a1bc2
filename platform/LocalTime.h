#pragma once
// The wall clock as the user's calendar shows it, for the "{TIME}" and
// "{DATE}" placeholders of brand text.

#include <ctime>

namespace platform
{

// The current time broken down in the local time zone. Answers false and
// sets every field of `out` to 0 when the time or the zone cannot be read.
// Any thread (no shared static buffer is used).
bool LocalCalendarTime(std::tm& out);

} // namespace platform
