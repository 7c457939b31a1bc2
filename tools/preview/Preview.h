#pragma once
// The preview window: one SDL window with an OpenGL 4.1 core context, the
// effect's output on the left over a backdrop, the panel on the right.
// Prints its own errors on standard error as "ffglpreview: ...".
//
// Each frame of its loop: the script's events for the frame (EventReplay.h),
// the window's events (WindowEvents.h), a new build of the module if one
// settled, the host clock, the module's frame on the input's frame
// (LiveInput.h, Output.h, Stats.h, Capture.h for a recording), then the
// window and its panel (Panel.h). The window's GL context is made here and
// stays current on this thread until every part has released its objects.
//
// Thread: the main thread (SDL wants its window there); decoding runs on the
// input feed's thread.

#include "tools/preview/PreviewOptions.h"

namespace ffglpreview
{

// Answers the process exit status: 0, or 1 when a --frames run met an error
// (the run still finishes and writes what it was asked to).
int RunPreview(const PreviewOptions& options);

} // namespace ffglpreview
