#include "tools/preview/PanelLayout.h"

#include <algorithm>

namespace ffglpreview
{

float PanelWidth(int windowW)
{
    return std::clamp(float(windowW) * 0.34f, 420.0f, 560.0f);
}

void RowLabel(const char* label, float column, float reserveRight)
{
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    if (ImGui::CalcTextSize(label).x > column - 6.0f)
    {
        // Too long for the column: on its own line, whole.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + avail);
        ImGui::TextUnformatted(label);
        ImGui::PopTextWrapPos();
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + column);
    }
    else
    {
        ImGui::TextUnformatted(label);
        ImGui::SameLine(column);
    }
    ImGui::SetNextItemWidth(std::max(40.0f, avail - column - reserveRight));
}

Box ItemBox()
{
    return Box{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
}

void ControlTracker::Clear()
{
    fileBoxes.clear();
    drawn.clear();
    boxes.clear();
}

void ControlTracker::Track(const std::string& label, const std::string& value)
{
    if (!trackAll) return;
    const Box box = ItemBox();
    // Whole within the visible part of its (scrolling) region.
    const ImVec2 top = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    const bool shown =
        ImGui::IsItemVisible() && box.min.y >= top.y - 0.5f && box.max.y <= top.y + size.y + 0.5f;
    // Only a control the user can see is there to click.
    if (shown) boxes[label] = box;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    drawn.push_back({label, box, shown, shown && box.max.x > right + 0.5f, value});
}

} // namespace ffglpreview
