#pragma once
// The compiler's diagnostics as the programs read them: parsed from the
// compiler's text output into CompileMessages with their counts, and written
// to the plug-in's "console" logger when a compilation failed. Any thread.

#include "zarn/StageCompileInput.h"

#include "vandril/render/ShaderDesc.h"

#include "platform/d3d11/d3dcommon.h"

#include <cstdint>
#include <string>
#include <vector>

class Shader;

struct CompileMessageList {
    std::vector<CompileMessage> messages;
    uint32_t errors = 0;
    uint32_t warnings = 0;
    uint32_t infos = 0;

    // Appends an error without a location: compiler text and message `text`,
    // file the stage's, line, column and column count 0.
    void addError(const std::wstring& file, const std::string& text);
};

// One message per line of `messages` (null: none) that has a letter after its
// location "(line,column)" or "(line,first-last)". That location is looked for
// after the stage's file path when a line starts with it, so a folder name
// holding "(" keeps the line; otherwise after the line's first "(". Every
// message gets the stage's file path, also one about an included file.
CompileMessageList parseCompilerMessages(ID3DBlob* messages, const StageCompileInput& input);

// The failure summary and every message of `shader`, each at the level of its kind.
void logCompileResult(const Shader& shader);

// A stage path as the compiler and the log see it: UTF-8.
std::string stagePathText(const std::wstring& path);
