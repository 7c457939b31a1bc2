#pragma once
// A file path parameter (FF_TYPE_FILE): a text whose host offers a file
// chooser limited to the given extensions (e.g. "png", "jpg").

#include "framework/ParamText.h"

#include <vector>

namespace ffglqs
{

class ParamFile : public ParamText
{
public:
    static std::shared_ptr<ParamFile> Create(std::string name, std::vector<std::string> extensions,
                                             std::string defaultText = {})
    {
        return std::make_shared<ParamFile>(std::move(name), std::move(extensions),
                                           std::move(defaultText));
    }
    ParamFile(std::string paramName, std::vector<std::string> fileExtensions,
              std::string defaultText)
        : ParamText(std::move(paramName), FF_TYPE_FILE, std::move(defaultText)),
          extensions(std::move(fileExtensions))
    {
    }

    const std::vector<std::string>& GetExtensions() const { return extensions; }

protected:
    std::vector<std::string> extensions;
};

} // namespace ffglqs
