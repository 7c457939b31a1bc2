#pragma once
// How this system names a camera and asks ffmpeg for it: the one part of the
// preview's input that differs between systems.
//
// Plain functions; any thread.

#include <string>
#include <vector>

namespace ffglpreview
{

// True when the text names a camera device (on Linux "/dev/videoN").
bool LooksLikeCamera(const std::string& inputName);
// False with a sentence in *error when the device is not there.
bool CameraPresent(const std::string& inputName, std::string* error);
// ffmpeg's input arguments for the device ("-f v4l2 -i /dev/video0" on Linux).
std::vector<std::string> CameraInputArgs(const std::string& inputName);

} // namespace ffglpreview
