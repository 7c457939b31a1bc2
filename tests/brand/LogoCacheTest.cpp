// The logo on the GPU: which file is found, when it is looked at again, and
// how one texture is shared by the instances of one GL context and freed with
// the last of them. Real GL contexts (EGL, llvmpipe).

#include "brand/LogoCache.h"
#include "host/HostLog.h"
#include "platform/GLLoader.h"
#include "tests/brand/LogoFiles.h"
#include "tools/host/EglContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{

namespace fs = std::filesystem;
using namespace brandtest;
using nuv::brand::LogoHolder;

std::vector<std::string> searchFolders;
std::vector<std::string> SearchFolders()
{
    return searchFolders;
}

class LogoCacheGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        context_ = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(platform::LoadGLEntryPoints());
        dir_ = fs::temp_directory_path() /
               ("nuv_logo_cache_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        entriesBefore_ = nuv::brand::LogoCacheSize();
    }
    void TearDown() override
    {
        fs::remove_all(dir_);
        context_.reset();
    }
    // A solid w x h PNG at dir/name; answers its path.
    std::string Logo(const std::string& name, int w, int h)
    {
        const std::string path = (dir_ / name).string();
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path, EncodePNG(SolidRGBA(w, h, 10, 200, 30, 255), w, h));
        return path;
    }

    std::unique_ptr<standin::EglContext> context_;
    fs::path dir_;
    std::size_t entriesBefore_ = 0;
};

TEST_F(LogoCacheGL, InstancesOfOneContextShareOneTexture)
{
    const std::string path = Logo("mine.png", 40, 10);
    LogoHolder a, b;
    a.Update(path, 0.0);
    b.Update("\"file://" + path + "\"\n", 0.0);
    ASSERT_TRUE(a.Loaded());
    EXPECT_EQ(a.Held(), b.Held());
    EXPECT_EQ(a.Held()->references, 2);
    EXPECT_EQ(nuv::brand::LogoCacheSize(), entriesBefore_ + 1);
    EXPECT_FLOAT_EQ(a.Aspect(), 4.0f);
    EXPECT_EQ(a.TexelHeight(), 10u);
    const GLuint texture = a.Texture();

    // Releasing one leaves the texture to the other; the last frees it.
    a.Release();
    EXPECT_EQ(a.Texture(), 0u);
    EXPECT_FALSE(a.Loaded());
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_EQ(b.Held()->references, 1);
    b.Release();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(nuv::brand::LogoCacheSize(), entriesBefore_);

    // After Release the next Update loads again at once.
    a.Update(path, 0.5);
    EXPECT_TRUE(a.Loaded());
    a.Release();
}

TEST_F(LogoCacheGL, ContextsNeverShare)
{
    const std::string path = Logo("mine.png", 8, 8);
    LogoHolder a;
    a.Update(path, 0.0);
    {
        std::string error;
        auto other = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(other) << error;
        LogoHolder b;
        b.Update(path, 0.0);
        EXPECT_TRUE(b.Loaded());
        EXPECT_NE(a.Held(), b.Held());
        EXPECT_EQ(nuv::brand::LogoCacheSize(), entriesBefore_ + 2);
        b.Release();
        ASSERT_TRUE(context_->MakeCurrent());
    }
    EXPECT_TRUE(glIsTexture(a.Texture()));
    a.Release();
    EXPECT_EQ(nuv::brand::LogoCacheSize(), entriesBefore_);
}

TEST_F(LogoCacheGL, UnchangedValueLookedAtEveryTwoSeconds)
{
    const std::string path = Logo("mine.png", 16, 16);
    const std::string other = Logo("other.png", 30, 15);
    LogoHolder holder;
    holder.Update(path, 100.0);
    EXPECT_EQ(holder.TexelHeight(), 16u);

    // A new version of the file: a different size gives a different stamp.
    Logo("mine.png", 16, 8);
    holder.Update(path, 101.9);
    EXPECT_EQ(holder.TexelHeight(), 16u) << "looked at before 2 seconds had passed";
    holder.Update(path, 102.0);
    EXPECT_EQ(holder.TexelHeight(), 8u);
    EXPECT_EQ(nuv::brand::LogoCacheSize(), entriesBefore_ + 1) << "the old version is freed";

    // A changed value is handled in the same frame.
    holder.Update(other, 102.1);
    EXPECT_EQ(holder.TexelHeight(), 15u);
    EXPECT_FLOAT_EQ(holder.Aspect(), 2.0f);

    // A missing file: the empty texture, and it is picked up once it appears.
    const std::string later = (dir_ / "later.png").string();
    holder.Update(later, 103.0);
    EXPECT_FALSE(holder.Loaded());
    EXPECT_TRUE(glIsTexture(holder.Texture()));
    Logo("later.png", 4, 4);
    holder.Update(later, 104.0);
    EXPECT_FALSE(holder.Loaded());
    holder.Update(later, 105.0);
    EXPECT_TRUE(holder.Loaded());
    holder.Release();
    EXPECT_EQ(nuv::brand::LogoCacheSize(), entriesBefore_);
}

// A name as the file system tells files apart: Windows finds "Logo.jpg" when
// asked for "logo.jpg", so there the search order can only be told by case-free
// names.
std::string SameFileName(std::string name)
{
#if defined(_WIN32)
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
#endif
    return name;
}

TEST_F(LogoCacheGL, SearchOrderInTheBrandFolders)
{
    const std::string f1 = (dir_ / "first").string() + "/", f2 = (dir_ / "second").string() + "/";
    fs::create_directories(f1);
    fs::create_directories(f2);
    searchFolders = {f1, f2};
    auto put = [&](const std::string& path) { Logo(fs::relative(path, dir_).string(), 4, 2); };
    auto clear = [&]
    {
        for (const auto& f : {f1, f2})
            for (const char* name : nuv::brand::LogoFileNames()) fs::remove(f + name);
    };
    struct Case
    {
        std::vector<std::string> files;
        std::string found;
    } cases[] = {
        {{f1 + "Logo.jpg", f1 + "logo.png", f2 + "logo.png"}, f1 + "logo.png"},
        {{f1 + "Logo.jpg", f2 + "logo.png"}, f1 + "Logo.jpg"},
        {{f1 + "logo.jpeg", f1 + "LOGO.png"}, f1 + "LOGO.png"},
        {{f2 + "logo.png", f2 + "Logo.png"}, f2 + "logo.png"},
        {{f1 + "logo.gif"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        clear();
        for (const std::string& file : c.files) put(file);
        EXPECT_EQ(SameFileName(nuv::brand::FindLogoFile(searchFolders).path),
                  SameFileName(c.found));
    }

    // An empty "Logo" searches the folders; a named file never does.
    clear();
    put(f2 + "logo.png");
    LogoHolder holder;
    holder.SetFolderList(SearchFolders);
    holder.Update(" \n", 0.0);
    EXPECT_TRUE(holder.Loaded());
    holder.Update((dir_ / "missing.png").string(), 0.0);
    EXPECT_FALSE(holder.Loaded());
    holder.Release();
}

TEST_F(LogoCacheGL, BadFilesGiveTheEmptyTexture)
{
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "empty.png");
    WriteFile((dir_ / "text.png").string(), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    WriteFile((dir_ / "bomb.png").string(), DeclaredPNG(60000, 60000));
    const Bytes good = EncodePNG(SolidRGBA(32, 32, 1, 2, 3, 255), 32, 32);
    WriteFile((dir_ / "cut.png").string(), Bytes(good.begin(), good.begin() + 60));
    // 64 MiB exactly, without writing 64 MiB: a sparse file.
    std::ofstream(dir_ / "huge.png");
    fs::resize_file(dir_ / "huge.png", 64u << 20);

    for (const char* name :
         {"missing.png", "folder", "empty.png", "text.png", "bomb.png", "cut.png", "huge.png"})
    {
        LogoHolder holder;
        holder.Update((dir_ / name).string(), 0.0);
        EXPECT_FALSE(holder.Loaded()) << name;
        EXPECT_TRUE(glIsTexture(holder.Texture())) << name;
        EXPECT_EQ(holder.TexelHeight(), 1u) << name;
        EXPECT_FLOAT_EQ(holder.Aspect(), 1.0f) << name;
        holder.Release();
    }
    EXPECT_EQ(nuv::brand::LogoCacheSize(), entriesBefore_);
}

std::vector<std::string> hostLog;
void KeepHostLine(const char* text)
{
    hostLog.emplace_back(text);
}

// A named logo that cannot be used is said once per value in the host's log:
// not at every two-second look, not again after the GL objects are rebuilt;
// a usable file and an empty value (the folder search) say nothing.
TEST_F(LogoCacheGL, AnUnusableNamedLogoIsSaidOncePerValue)
{
    hostLog.clear();
    nuvhost::SetHostLog(&KeepHostLine);
    const std::string missing = (dir_ / "missing.png").string();
    const std::string good = Logo("good.png", 8, 8);
    WriteFile((dir_ / "text.png").string(), Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'});
    searchFolders = {};
    LogoHolder holder;
    holder.SetFolderList(&SearchFolders);

    struct Step
    {
        std::string value;
        double now;
        bool release; // GL tear-down before this step
        std::size_t lines;
    };
    const Step steps[] = {
        {missing, 0.0, false, 1},  {missing, 5.0, false, 1},
        {missing, 6.0, true, 1},   {(dir_ / "text.png").string(), 7.0, false, 2},
        {good, 8.0, false, 2},     {"", 9.0, false, 2},
        {missing, 10.0, false, 3},
    };
    for (const Step& s : steps)
    {
        if (s.release) holder.Release();
        holder.Update(s.value, s.now);
        EXPECT_EQ(hostLog.size(), s.lines) << s.value << " at " << s.now;
    }
    // A control character in the name cannot break the line in two.
    holder.Update((dir_ / "two\x01lines\x1b[2J.png").string(), 11.0);
    nuvhost::SetHostLog(nullptr);
    holder.Release();
    ASSERT_EQ(hostLog.size(), 4u);
    EXPECT_NE(hostLog[3].find("two?lines?[2J.png"), std::string::npos) << hostLog[3];
    EXPECT_EQ(hostLog[0], "Nuv Brindlecast: the Logo file \"" + missing +
                              "\" does not exist; no logo is drawn");
    EXPECT_NE(hostLog[1].find("cannot be read as a picture"), std::string::npos) << hostLog[1];
}

} // namespace
