/*
 * Decides whether an input name is a camera and builds ffmpeg's input arguments for it; only Linux
 * recognises cameras, by the /dev/video prefix.
 */
#include "tools/preview/CameraInput.h"

#include <filesystem>

namespace ffglpreview
{

bool LooksLikeCamera(const std::string& inputName)
{
#if defined(__linux__)
    return inputName.rfind("/dev/video", 0) == 0;
#else
    (void)inputName;
    return false;
#endif
}

bool CameraPresent(const std::string& inputName, std::string* error)
{
    std::error_code ec;
    // The error_code overload does not throw, and a filesystem error counts as no camera. error
    // must not be null.
    if (std::filesystem::exists(inputName, ec)) return true;
    *error = "no camera at " + inputName + " (is it plugged in, and may this user open it?)";
    return false;
}

std::vector<std::string> CameraInputArgs(const std::string& inputName)
{
    return {"-f", "v4l2", "-i", inputName};
}

} // namespace ffglpreview
