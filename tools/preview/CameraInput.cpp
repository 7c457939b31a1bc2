#include "tools/preview/CameraInput.h"

#include <filesystem>

namespace ffglpreview
{

bool LooksLikeCamera(const std::string& spec)
{
#if defined(__linux__)
    return spec.rfind("/dev/video", 0) == 0;
#else
    (void)spec;
    return false;
#endif
}

bool CameraPresent(const std::string& spec, std::string* error)
{
    std::error_code ec;
    if (std::filesystem::exists(spec, ec)) return true;
    *error = "no camera at " + spec + " (is it plugged in, and may this user open it?)";
    return false;
}

std::vector<std::string> CameraInputArgs(const std::string& spec)
{
    return {"-f", "v4l2", "-i", spec};
}

} // namespace ffglpreview
