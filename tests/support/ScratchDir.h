#pragma once
// One test's working folder for the tests that run a tool as a user does
// (render, preview): the files the tool reads and writes live here.
//
// Made in a test fixture (the test's name is known by the time the fixture is
// constructed) and removed with it. Header only: the tool tests link the
// render tool's library for the picture loader, not the GL test rigs.

#include "tools/render/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace probe
{

class ScratchDir
{
public:
    // A fresh folder under the test temporary folder, named after `tool`, the
    // process (two checkouts' test runs on one machine stay apart) and the
    // test.
    explicit ScratchDir(const std::string& tool)
        : dir_(std::filesystem::path(::testing::TempDir()) /
               (tool + "_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The picture file `name` here; a file that does not load fails the test
    // with the loader's message and gives an empty picture.
    ffglrender::Image Load(const std::string& name) const
    {
        std::string error;
        ffglrender::Image img = ffglrender::LoadImageFile(Path(name), &error);
        EXPECT_FALSE(img.Empty()) << error;
        return img;
    }

private:
    std::filesystem::path dir_;
};

} // namespace probe
