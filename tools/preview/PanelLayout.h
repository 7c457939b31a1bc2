#pragma once
// Where things sit on the panel: its width, the label-and-control rows, and
// the boxes of the controls drawn in the last frame, which replayed clicks,
// dropped files and the "look" event read.
//
// Thread: the window's thread, inside an ImGui frame (between NewFrame and
// Render) for RowLabel and ControlTracker::Track.

#include <imgui.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ffglpreview
{

// The panel grows with the window, within what its rows need and what
// leaves the picture room.
float PanelWidth(int windowW);

// A row of the panel: its label in the left column (column pixels wide),
// wrapped when longer than the column, and the control after it filling the
// row up to reserveRight pixels before its end. Sets the control's width.
void RowLabel(const char* label, float column, float reserveRight);

// A control's place on screen, window pixels.
struct Box
{
    ImVec2 min, max;
    bool Contains(ImVec2 p) const
    {
        return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y;
    }
};

// The last control's box. Controls are drawn without their own label (the
// label is a column of its own), so "along" is along the slider itself.
Box ItemBox();

// The controls of the last panel drawn. Cleared at the start of each panel.
struct ControlTracker
{
    struct Tracked
    {
        std::string label;
        Box box;
        bool shown = false;   // inside the visible part of the panel
        bool clipped = false; // cut off by the panel's right edge
        std::string value;    // the text a slider or list shows, if any
    };
    bool trackAll = false;            // a script runs: every labelled control is recorded
    std::map<std::string, Box> boxes; // the controls on screen by label, to click
    std::vector<Tracked> drawn;       // in drawing order, for the "look" event
    std::vector<std::pair<size_t, Box>> fileBoxes; // file fields by parameter, to drop on

    void Clear();
    // Records the last control drawn under label, with the value it shows.
    void Track(const std::string& label, const std::string& value = {});
};

} // namespace ffglpreview
