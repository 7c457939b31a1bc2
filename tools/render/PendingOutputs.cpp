/*
 * Keeps one render's temporary files and the folders it made. Add hands out a temporary name
 * beside each target and remembers the pair, and Commit renames each temporary over its target in
 * order. Discard, which the destructor also runs, deletes what is still pending and then the
 * folders MakeFolder created. Commit forgets the folders, so a finished render keeps them, while a
 * failed one has them removed when they are left empty. The random token set at construction goes
 * into every temporary name.
 */
#include "tools/render/PendingOutputs.h"

#include "platform/Paths.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace ffglrender
{

namespace fs = std::filesystem;

PendingOutputs::PendingOutputs()
{
    std::random_device random;
    char buf[16];
    // The low 24 bits of one random_device draw, as six hex digits, end up in names such as
    // clip.partial-<six hex digits>.mp4.
    std::snprintf(buf, sizeof(buf), "%06x", unsigned(random()) & 0xFFFFFFu);
    token_ = buf;
}

PendingOutputs::~PendingOutputs()
{
    Discard();
}

bool PendingOutputs::MakeFolder(const std::string& folder, std::string* error)
{
    std::error_code ec;
    fs::path path = platform::PathFromUtf8(folder);
    std::vector<std::string> missing;
    // Walks up from the folder until it reaches one that exists, inserting each missing one at the
    // front, so the list ends up outermost first. The root, whose parent is itself, stops the
    // walk.
    for (fs::path p = path; !p.empty() && !fs::exists(p, ec); p = p.parent_path())
    {
        missing.insert(missing.begin(), platform::Utf8FromPath(p));
        if (p == p.parent_path()) break;
    }
    fs::create_directories(path, ec);
    if (ec)
    {
        *error = "cannot make the folder " + folder + ": " + ec.message();
        return false;
    }
    // Recorded only once create_directories has succeeded. For a/b/c where only a exists, the list
    // gains a/b and then a/b/c.
    madeFolders_.insert(madeFolders_.end(), missing.begin(), missing.end());
    return true;
}

std::string PendingOutputs::Add(const std::string& target)
{
    std::error_code ec;
    fs::path final = platform::PathFromUtf8(target);
    // A target that is a link is replaced by the path it resolves to. When canonical fails, the
    // link's own path is kept.
    if (fs::is_symlink(final, ec))
    {
        const fs::path resolved = fs::canonical(final, ec);
        if (!ec) final = resolved;
    }
    // The stem, then .partial- and the token, then the original extension: out/clip.mp4 becomes
    // out/clip.partial-<token>.mp4.
    const fs::path temporary =
        final.parent_path() / (platform::Utf8FromPath(final.stem()) + ".partial-" + token_ +
                               platform::Utf8FromPath(final.extension()));
    files_.push_back({platform::Utf8FromPath(temporary), platform::Utf8FromPath(final)});
    return files_.back().temporary;
}

bool PendingOutputs::Commit(std::string* error)
{
    for (size_t i = 0; i < files_.size(); ++i)
    {
        std::error_code ec;
        fs::rename(platform::PathFromUtf8(files_[i].temporary),
                   platform::PathFromUtf8(files_[i].target), ec);
        if (ec)
        {
            *error = "cannot put the finished " + files_[i].target + " in place: " + ec.message();
            // Drops the entries already renamed, so the list keeps the failed file and those after
            // it for Discard.
            files_.erase(files_.begin(), files_.begin() + long(i));
            return false;
        }
    }
    files_.clear();
    madeFolders_.clear();
    return true;
}

std::vector<std::string> PendingOutputs::Discard()
{
    std::vector<std::string> removed;
    for (const File& f : files_)
    {
        std::error_code ec;
        // fs::remove is true only when something was deleted, so targets whose temporaries were
        // never written are not reported.
        if (fs::remove(platform::PathFromUtf8(f.temporary), ec)) removed.push_back(f.target);
    }
    files_.clear();
    // Innermost first; a folder that holds anything else stays.
    for (auto f = madeFolders_.rbegin(); f != madeFolders_.rend(); ++f)
    {
        std::error_code ec;
        fs::remove(platform::PathFromUtf8(*f), ec);
    }
    madeFolders_.clear();
    return removed;
}

std::string DescribeOutputs(const std::vector<std::string>& targets, const std::string& output)
{
    // One target is named as it is. Three give "3 frames of out/%04d.png" when output is that
    // pattern.
    if (targets.size() == 1) return targets[0];
    return std::to_string(targets.size()) + " frames of " + output;
}

} // namespace ffglrender
