#pragma once
// The panel's Parameters tab: the module's parameters in the module's order
// under their groups' headings, as a host lists them, each as the control its
// type calls for (a run of colour rows as one colour picker), with a filter
// and reset buttons. Changes go straight to the module slot.
//
// Thread: the window's thread, inside the panel's ImGui window.

namespace ffglpreview
{

struct App;

void ParamsPanel(App& app);

} // namespace ffglpreview
