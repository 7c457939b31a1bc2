/*
 * Say echoes each message to standard error and keeps it for the panel, trimmed to the newest six,
 * and latches hadError on any error.
 */
#include "tools/preview/Messages.h"

#include <cstdio>

namespace ffglpreview
{

namespace
{
constexpr size_t kMessagesKept = 6;
}

void Messages::Say(const std::string& text, bool isError)
{
    std::fprintf(stderr, "ffglpreview: %s%s\n", isError ? "error: " : "", text.c_str());
    kept.push_back((isError ? "error: " : "") + text);
    added = true;
    while (kept.size() > kMessagesKept) kept.pop_front();
    hadError = hadError || isError;
}

} // namespace ffglpreview
