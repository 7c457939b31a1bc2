#pragma once
// What the preview tells the user: each message goes to standard error as
// "ffglpreview: ..." and into the panel's message box, which keeps the newest
// few. An error also marks the run, so a --frames run that met one exits 1.
//
// Thread: the window's thread.

#include <deque>
#include <string>

namespace ffglpreview
{

struct Messages
{
    std::deque<std::string> kept; // oldest first; errors start with "error: "
    bool added = false;           // the message box scrolls to the newest
    bool hadError = false;

    void Say(const std::string& text, bool isError);
};

} // namespace ffglpreview
