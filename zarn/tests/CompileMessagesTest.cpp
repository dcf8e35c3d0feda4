#include "zarn/CompileMessages.h"

#include "zarn/ComPtr.h"
#include "zarn/ShaderZARN.h"
#include "zarn/tests/ZarnTestSupport.h"

#include "platform/d3d11/d3dcompiler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A messages blob as the compiler returns it: the text and a terminator.
ComPtr<ID3DBlob> messagesBlob(std::string_view text) {
    ComPtr<ID3DBlob> blob;
    EXPECT_EQ(D3DCreateBlob(text.size() + 1, blob.put()), S_OK);
    std::memcpy(blob->GetBufferPointer(), text.data(), text.size());
    static_cast<char*>(blob->GetBufferPointer())[text.size()] = '\0';
    return blob;
}

StageCompileInput pixelInput(std::wstring path) {
    StageCompileInput input;
    input.filePath = std::move(path);
    return input;
}

struct ParseCase {
    const char* name;
    const char* line;
    uint32_t lineNumber, column, columnCount;
    CompileMessageKind kind;
    const char* message;
};

const ParseCase parseCases[] = {
    {"ColumnRange", "s/p.hlsl(12,5-10): error X3000: syntax error", 12, 5, 6, CompileMessageKind::Error,
     "error X3000: syntax error"},
    {"SingleColumn", "s/p.hlsl(12,5): warning X3206: truncation", 12, 5, 1, CompileMessageKind::Warning,
     "warning X3206: truncation"},
    {"NoLocation", "error: the shader compiler crashed", 0, 0, 0, CompileMessageKind::Error,
     "error: the shader compiler crashed"},
    {"InfoLine", "s/p.hlsl(3,1): note: see declaration", 3, 1, 1, CompileMessageKind::Info, "note: see declaration"},
    {"FolderWithParenthesis", "My Shaders (old)/p.pixel.hlsl(6,18): error: 'x' : undeclared", 6, 18, 1,
     CompileMessageKind::Error, "error: 'x' : undeclared"},
};

class ParseCompilerMessagesTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCompilerMessagesTest, ReadsLocationKindAndMessage) {
    const ParseCase& c = GetParam();
    const std::wstring path = std::string_view(c.line).starts_with("My Shaders") ? L"My Shaders (old)/p.pixel.hlsl"
                                                                                 : L"s/p.hlsl";
    ComPtr<ID3DBlob> blob = messagesBlob(std::string(c.line) + "\n");
    CompileMessageList list = parseCompilerMessages(blob.get(), pixelInput(path));
    ASSERT_EQ(list.messages.size(), 1u);
    const CompileMessage& m = list.messages[0];
    EXPECT_EQ(m.text, c.line);
    EXPECT_EQ(m.file, path);
    EXPECT_EQ(m.line, c.lineNumber);
    EXPECT_EQ(m.column, c.column);
    EXPECT_EQ(m.columnCount, c.columnCount);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(list.errors + list.warnings + list.infos, 1u);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseCompilerMessagesTest, testing::ValuesIn(parseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(CompileMessagesTest, CountsEachKindAndDropsLinesWithoutALetter) {
    ComPtr<ID3DBlob> blob = messagesBlob("p.hlsl(1,1): error: a\n"
                                         "p.hlsl(2,1): (3)\n"
                                         "\n"
                                         "p.hlsl(4,2): warning: b\n"
                                         "p.hlsl(5,3): error: c"); // the last line has no newline
    CompileMessageList list = parseCompilerMessages(blob.get(), pixelInput(L"p.hlsl"));
    ASSERT_EQ(list.messages.size(), 3u);
    EXPECT_EQ(list.errors, 2u);
    EXPECT_EQ(list.warnings, 1u);
    EXPECT_EQ(list.infos, 0u);
    EXPECT_EQ(list.messages[2].line, 5u);

    EXPECT_TRUE(parseCompilerMessages(nullptr, pixelInput(L"p.hlsl")).messages.empty());
    EXPECT_TRUE(parseCompilerMessages(messagesBlob("").get(), pixelInput(L"p.hlsl")).messages.empty());
}

// A message about an included file carries that file, its line and its
// column; the stage's own messages and those without a location keep the
// stage's path.
TEST(CompileMessagesTest, IncludedFileMessageCarriesTheIncludedFile) {
    ComPtr<ID3DBlob> blob = messagesBlob("/tmp/x/common.hlsli(65,55): error: 'z' : unknown variable\n"
                                         "/tmp/x (old)/\xc3\xa9.fxh(7,3-5): warning: w\n"
                                         "/tmp/x/p.hlsl(2,9): error: e\n"
                                         "error: the shader compiler crashed\n");
    CompileMessageList list = parseCompilerMessages(blob.get(), pixelInput(L"/tmp/x/p.hlsl"));
    ASSERT_EQ(list.messages.size(), 4u);
    EXPECT_EQ(list.messages[0].file, L"/tmp/x/common.hlsli");
    EXPECT_EQ(list.messages[0].line, 65u);
    EXPECT_EQ(list.messages[0].column, 55u);
    EXPECT_EQ(list.messages[0].message, "error: 'z' : unknown variable");
    EXPECT_EQ(list.messages[1].file, L"/tmp/x (old)/\u00e9.fxh");
    EXPECT_EQ(list.messages[1].line, 7u);
    EXPECT_EQ(list.messages[1].column, 3u);
    EXPECT_EQ(list.messages[1].columnCount, 3u);
    EXPECT_EQ(list.messages[2].file, L"/tmp/x/p.hlsl");
    EXPECT_EQ(list.messages[2].line, 2u);
    EXPECT_EQ(list.messages[3].file, L"/tmp/x/p.hlsl");
    EXPECT_EQ(list.messages[3].line, 0u);
}

TEST(CompileMessagesTest, LogsSummaryAndOneLinePerMessageWithItsColumnRange) {
    zarn_test::LogCapture log;
    ShaderZARN shader{ShaderDesc{}};
    CompileMessage range;
    range.file = L"p.hlsl";
    range.line = 12;
    range.column = 5;
    range.columnCount = 6;
    range.message = "error X: a";
    range.kind = CompileMessageKind::Error;
    CompileMessage single = range;
    single.columnCount = 1;
    single.message = "warning Y: b";
    single.kind = CompileMessageKind::Warning;
    shader.messages = {range, single};
    shader.errorCount = 1;
    shader.warningCount = 1;
    logCompileResult(shader);
    EXPECT_EQ(log.text(), "Shader compilation failed with 1 errors, 1 warnings\n"
                          "p.hlsl:12 5-11> error X: a\n"
                          "p.hlsl:12 5-6> warning Y: b\n");
}

} // namespace
