#pragma once
// Ending compiles that other threads wait for. D3DCompile2 blocks its thread
// until the compiler helper answers; a caller that no longer wants the
// answer (a newer edit of the same shader, a program that quits) ends it
// here: the helper is killed and the compile returns E_ABORT at once, with
// a message saying why, and is not tried again.

#include <memory>
#include <mutex>

namespace d3d11gl {

// Ties compiles to whoever may end them. Safe to use from any thread.
class CompileToken {
public:
    // Ends the compile tied to this token, if one runs, and fails every
    // later one tied to it.
    void cancel();
    bool cancelled() const;

private:
    friend class CompileTokenAccess;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    int helper_ = -1; // process id of the helper on its compile, -1 when none
};

// While it lives, D3DCompile2 calls of this thread are tied to `token`
// (one at a time; an inner scope replaces the outer one until it ends).
class ScopedCompileToken {
public:
    explicit ScopedCompileToken(std::shared_ptr<CompileToken> token);
    ~ScopedCompileToken();
    ScopedCompileToken(const ScopedCompileToken&) = delete;
    ScopedCompileToken& operator=(const ScopedCompileToken&) = delete;

private:
    std::shared_ptr<CompileToken> token_;
    const std::shared_ptr<CompileToken>* previous_;
};

// Ends every compile that runs and fails every later one until
// allowCompiles, for a program that quits: no helper stays behind and no
// thread waits for one.
void endAllCompiles();
void allowCompiles();

} // namespace d3d11gl
