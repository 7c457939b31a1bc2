#pragma once
// The files a render writes, each written first under a temporary name beside
// its target and renamed over the target only once the whole render has
// succeeded. An interrupted or failed render thus never leaves a file that
// looks finished (a clip that plays, but stops half way), and a good file
// already there stays as it was.
//
// Render thread only. Whatever is still pending when the object goes is
// removed, as are the folders it made that are left empty.

#include <string>
#include <vector>

namespace ffglrender
{

class PendingOutputs
{
public:
    PendingOutputs();
    ~PendingOutputs();
    PendingOutputs(const PendingOutputs&) = delete;
    PendingOutputs& operator=(const PendingOutputs&) = delete;

    // Makes the folder (and the ones above it) when missing, remembering the
    // ones it made. False with *error when it cannot.
    bool MakeFolder(const std::string& folder, std::string* error);

    // The name to write target under: in the target's folder, with the
    // target's extension kept (ffmpeg picks the format by it). A target that
    // is a symbolic link is written where the link points, so the link stays.
    std::string Add(const std::string& target);

    // Renames every pending file over its target. False with *error on the
    // first that fails; what is left is then removed.
    bool Commit(std::string* error);

    // Removes every pending file and the folders made that are left empty.
    // Answers the targets whose files were removed.
    std::vector<std::string> Discard();

    size_t Count() const { return files_.size(); }

private:
    struct File
    {
        std::string temporary;
        std::string target;
    };
    std::vector<File> files_;
    std::vector<std::string> madeFolders_; // outermost first
    std::string token_;                    // tells this run's names from another's
};

// The user's words for what was removed: the file, or "N frames of PATTERN".
std::string DescribeOutputs(const std::vector<std::string>& targets, const std::string& output);

} // namespace ffglrender
