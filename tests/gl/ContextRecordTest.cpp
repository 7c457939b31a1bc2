// The record that stands for a GL context: one per context, current only in
// its own, and proving so without disturbing what the host has bound.

#include "GLFixture.h"

#include "gl/ContextRecord.h"

namespace
{

using ffglex::ContextRecord;

class ContextRecordTest : public gltest::GLFixture
{
};

TEST_F(ContextRecordTest, OneRecordPerContextCurrentOnlyInItsOwn)
{
    const auto first = ContextRecord::Current();
    ASSERT_TRUE(first);
    EXPECT_EQ(ContextRecord::Current(), first);

    std::string error;
    auto other = standin::EglContext::Create({}, &error);
    ASSERT_TRUE(other) << error;
    const auto second = ContextRecord::Current();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->IsCurrent());
    EXPECT_TRUE(second->IsCurrent());

    ASSERT_TRUE(context_->MakeCurrent());
    EXPECT_TRUE(first->IsCurrent());
    EXPECT_FALSE(second->IsCurrent());
    {
        const ffglex::ForgetGLScope forget;
        EXPECT_FALSE(first->MayDelete());
    }
    EXPECT_TRUE(first->MayDelete());
    other.reset();
    ASSERT_TRUE(context_->MakeCurrent());
    ContextRecord::DropUnused();
    EXPECT_TRUE(first->Retired());
    EXPECT_TRUE(second->Retired());
}

// Whether it answers yes (binding its marker for a moment) or no, the proof
// leaves the host's vertex array bound and no error behind.
TEST_F(ContextRecordTest, TheProofLeavesTheHostsVertexArrayBoundAndNoError)
{
    std::string error;
    auto other = standin::EglContext::Create({}, &error);
    ASSERT_TRUE(other) << error;
    const auto record = ContextRecord::Current();
    ASSERT_TRUE(record);

    ASSERT_TRUE(context_->MakeCurrent());
    GLuint host[4] = {};
    glGenVertexArrays(4, host);
    for (GLuint vao : host) glBindVertexArray(vao);
    EXPECT_FALSE(record->IsCurrent());
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), host[3]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    ASSERT_TRUE(other->MakeCurrent());
    GLuint otherVao = 0;
    glGenVertexArrays(1, &otherVao);
    glBindVertexArray(otherVao);
    EXPECT_TRUE(record->IsCurrent());
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), otherVao);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &otherVao);
    ContextRecord::DropUnused();
    EXPECT_TRUE(record->Retired());
}

} // namespace
