// D3DCompile2 and blobs: compilation is handed to helper processes (a pool
// that grows one helper at a time while compiles wait) over a socket pair
// each, so a crash of the HLSL compiler ends one helper and, when a new helper
// crashes on the same shader too, becomes a compile error here.

#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/internal/ComObject.h"
#include "platform/d3d11/internal/CompileProtocol.h"
#include "platform/d3d11/internal/CompilerPool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace d3d11gl {

namespace {

class Blob final : public ComObject<ID3D10Blob> {
public:
    explicit Blob(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    LPVOID GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    SIZE_T GetBufferSize() override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

struct Helper {
    pid_t pid = -1;
    int fd = -1;
    bool starting = false; // out on its first compile, which others may wait for
};

std::string defaultHelperPath()
{
    if (const char* env = std::getenv("SUITE_HLSL_COMPILER"); env && *env)
        return env;
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        std::filesystem::path beside = self.parent_path() / "d3d11-hlsl-compiler";
        if (std::filesystem::exists(beside, ec))
            return beside.string();
    }
    return D3D11GL_COMPILER_HELPER_PATH;
}

// How long callers wait for a starting helper before starting another.
constexpr std::chrono::milliseconds kStartPatience{1000};
// How long a caller waits for a busy, started helper before starting one:
// a started helper compiles a shader in a few milliseconds, a new one takes
// a few hundred to start.
constexpr std::chrono::milliseconds kBusyPatience{50};

class Pool {
public:
    ~Pool() { dropIdle(); }

    // An idle helper, else a new one. Helpers start one at a time: a new
    // helper loads the OpenGL driver and readies its compilers, and several
    // doing so at once slow each other and the program's own start. Callers
    // wait for a starting helper (up to kStartPatience: a first compile that
    // hangs must not hold the others) and for a busy one to come back (up to
    // kBusyPatience), and are served in the order they came: compiles asked
    // for first (what the program draws first) are done first.
    std::optional<Helper> acquire()
    {
        {
            using Clock = std::chrono::steady_clock;
            std::unique_lock lock(mutex_);
            const Clock::time_point arrived = Clock::now();
            const uint64_t ticket = nextTicket_++;
            waiting_.push_back(ticket);
            for (;;) {
                if (waiting_.front() != ticket) {
                    available_.wait(lock);
                    continue;
                }
                if (!idle_.empty())
                    break;
                Clock::time_point startAllowed = arrived;
                if (starting_ > 0)
                    startAllowed = std::max(startAllowed, lastStart_ + kStartPatience);
                if (busy_ > starting_)
                    startAllowed = std::max(startAllowed, arrived + kBusyPatience);
                if (Clock::now() >= startAllowed)
                    break;
                available_.wait_until(lock, startAllowed);
            }
            waiting_.pop_front();
            // The next in line may be served too (another idle helper, or a start).
            available_.notify_all();
            ++busy_;
            if (!idle_.empty()) {
                Helper h = idle_.back();
                idle_.pop_back();
                return h;
            }
            ++starting_;
            lastStart_ = Clock::now();
        }
        std::optional<Helper> h = spawn();
        if (!h) {
            {
                std::lock_guard lock(mutex_);
                --starting_;
                --busy_;
            }
            available_.notify_all();
            return std::nullopt;
        }
        h->starting = true;
        return h;
    }

    // Takes back a helper after a compile; one that failed ends, and how it
    // ended is returned for the log. A starting helper has started once its
    // first compile is over, whatever it gave.
    std::string release(Helper h, bool healthy)
    {
        {
            std::lock_guard lock(mutex_);
            if (h.starting)
                --starting_;
            h.starting = false;
            --busy_;
            if (healthy)
                idle_.push_back(h);
        }
        available_.notify_all();
        return healthy ? std::string() : end(h, true);
    }

    // Starts helpers until `count` are idle, without waiting for them: each
    // readies its compilers while the program goes on starting.
    void prewarm(size_t count)
    {
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (idle_.size() >= count)
                    return;
            }
            std::optional<Helper> h = spawn();
            if (!h)
                return;
            std::lock_guard lock(mutex_);
            idle_.push_back(*h);
        }
    }

    void dropIdle()
    {
        std::vector<Helper> helpers;
        {
            std::lock_guard lock(mutex_);
            helpers.swap(idle_);
        }
        for (Helper h : helpers)
            end(h);
    }

    void setPath(std::string path)
    {
        std::lock_guard lock(mutex_);
        path_ = std::move(path);
    }

private:
    // Ends `h` and says how it ended ("exit status 1", "signal 11 (...)").
    // An idle helper sees the end of its input and exits; one that failed
    // (`failed`) may still run after a garbled answer and is killed, so that
    // reaping it cannot wait on it. Until it is reaped its id is not reused.
    static std::string end(Helper h, bool failed = false)
    {
        ::close(h.fd);
        if (failed)
            ::kill(h.pid, SIGKILL);
        int status = 0;
        pid_t waited;
        while ((waited = ::waitpid(h.pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (waited < 0)
            return "its end was not seen";
        if (WIFSIGNALED(status))
            return "signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }

    std::optional<Helper> spawn()
    {
        std::string path;
        {
            std::lock_guard lock(mutex_);
            path = path_.empty() ? defaultHelperPath() : path_;
        }
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        char* argv[] = {path.data(), nullptr};
        pid_t pid = -1;
        int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            return std::nullopt;
        }
        return Helper{pid, fds[0]};
    }

    std::mutex mutex_;
    std::condition_variable available_; // an idle helper, or no helper starting
    std::vector<Helper> idle_;
    std::deque<uint64_t> waiting_; // tickets of the callers in acquire, oldest first
    uint64_t nextTicket_ = 0;
    size_t busy_ = 0;     // helpers out on a compile
    size_t starting_ = 0; // of those, the ones on their first compile
    std::chrono::steady_clock::time_point lastStart_;
    std::string path_;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

// One compile on one helper: its response, or nothing when the helper ended
// (or garbled its answer) before it answered; `ended` then says how it ended.
std::optional<CompileResponse> compileOnce(Helper helper, const CompileRequest& request, std::string& ended)
{
    std::vector<uint8_t> reply;
    bool ok = writeMessage(helper.fd, encodeRequest(request)) && readMessage(helper.fd, reply);
    std::optional<CompileResponse> response = ok ? decodeResponse(reply) : std::nullopt;
    ended = pool().release(helper, response.has_value());
    return response;
}

// A helper that ends in the middle of a compile (a fault, or killed when
// memory ran short) is replaced and the compile tried once more before it
// fails: the shader itself may be fine. The log says that it happened.
CompileResponse runInHelper(const CompileRequest& request, const std::string& shownName)
{
    CompileResponse failed;
    failed.result = E_FAIL;
    const std::string logName = shownName.empty() ? std::string("an unnamed shader") : shownName;
    std::string firstEnd;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<Helper> helper = pool().acquire();
        if (!helper) {
            failed.messages = shownName + "(1,1): error: the shader compiler could not be started\n";
            return failed;
        }
        std::string ended;
        std::optional<CompileResponse> response = compileOnce(*helper, request, ended);
        if (response && attempt == 0)
            return std::move(*response);
        if (response) {
            std::fprintf(stderr, "d3d11gl: %s compiled again on a new shader compiler\n", logName.c_str());
            response->messages = shownName + "(1,1): warning: the shader compiler ended while compiling this shader ("
                + firstEnd + "); a new one compiled it\n" + response->messages;
            return std::move(*response);
        }
        if (attempt == 0) {
            firstEnd = ended;
            std::fprintf(stderr, "d3d11gl: the shader compiler ended while compiling %s (%s); compiling it again\n",
                logName.c_str(), ended.c_str());
        } else {
            failed.messages = shownName + "(1,1): error: the shader compiler crashed while compiling this shader ("
                + firstEnd + "; tried again: " + ended + ")\n";
        }
    }
    return failed;
}

ID3DBlob* makeBlob(std::vector<uint8_t> bytes) { return new Blob(std::move(bytes)); }

// Why D3DCompile refuses `flags`, or "". Flags that change no value, layout
// or message of the code this layer makes are taken: debug information,
// validation, optimisation levels, flow-control preferences, partial
// precision (Shader Model 4 and 5 compute in full precision), strictness
// (the legacy syntax it forbids is refused here anyway), backwards
// compatibility (the Direct3D 9 style stays refused, naming it), debug names
// and the resource flags of Shader Model 5.1. IEEE strictness would need
// every float operation kept exact through the OpenGL driver's own
// optimiser, which the layer cannot promise, so it is refused.
std::string compileFlagsRefusal(UINT flags)
{
    struct Named {
        UINT flag;
        const char* name;
    };
    static constexpr Named refused[] = {
        {D3DCOMPILE_IEEE_STRICTNESS, "D3DCOMPILE_IEEE_STRICTNESS"},
        {D3DCOMPILE_RESERVED16, "D3DCOMPILE_RESERVED16"},
        {D3DCOMPILE_RESERVED17, "D3DCOMPILE_RESERVED17"},
    };
    for (const Named& n : refused)
        if (flags & n.flag)
            return std::string("the compile flag ") + n.name + " is not supported";
    constexpr UINT documented = (D3DCOMPILE_DEBUG_NAME_FOR_BINARY << 1) - 1;
    if (UINT unknown = flags & ~documented) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", unknown);
        return std::string("unknown compile flags ") + hex;
    }
    if ((flags & D3DCOMPILE_PACK_MATRIX_ROW_MAJOR) && (flags & D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR))
        return "the compile flags D3DCOMPILE_PACK_MATRIX_ROW_MAJOR and D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR "
               "contradict each other";
    if ((flags & D3DCOMPILE_AVOID_FLOW_CONTROL) && (flags & D3DCOMPILE_PREFER_FLOW_CONTROL))
        return "the compile flags D3DCOMPILE_AVOID_FLOW_CONTROL and D3DCOMPILE_PREFER_FLOW_CONTROL "
               "contradict each other";
    return {};
}

// The messages of a compile under D3DCOMPILE_WARNINGS_ARE_ERRORS: each
// warning line ("file(line,column): warning X3206: text") as an error line.
// False when no line warns.
bool warningsAsErrors(std::string& messages)
{
    std::string out;
    bool any = false;
    size_t start = 0;
    while (start < messages.size()) {
        size_t end = messages.find('\n', start);
        end = end == std::string::npos ? messages.size() : end + 1;
        std::string line = messages.substr(start, end - start);
        // What a line is stands after its place: "file(line,column): warning".
        const size_t kind = line.find("): ");
        if (kind != std::string::npos && line.compare(kind + 3, 7, "warning") == 0) {
            line.replace(kind + 3, 7, "error");
            any = true;
        }
        out += line;
        start = end;
    }
    messages = std::move(out);
    return any;
}

} // namespace

void prewarmCompilerHelpers(size_t count)
{
    pool().prewarm(count);
}

void setCompilerHelperPath(std::string path)
{
    pool().dropIdle();
    pool().setPath(std::move(path));
}

} // namespace d3d11gl

using namespace d3d11gl;

HRESULT D3DCreateBlob(SIZE_T Size, ID3DBlob** blob)
{
    if (!blob)
        return E_INVALIDARG;
    *blob = makeBlob(std::vector<uint8_t>(Size));
    return S_OK;
}

HRESULT D3DCompile2(LPCVOID SrcData, SIZE_T SrcDataSize, LPCSTR SourceName, const D3D_SHADER_MACRO* Defines,
    ID3DInclude* Include, LPCSTR Entrypoint, LPCSTR Target, UINT Flags1, UINT, UINT, LPCVOID, SIZE_T,
    ID3DBlob** Code, ID3DBlob** ErrorMsgs)
{
    if (Code)
        *Code = nullptr;
    if (ErrorMsgs)
        *ErrorMsgs = nullptr;
    if ((!SrcData && SrcDataSize > 0) || !Entrypoint || !Target || !Code)
        return E_INVALIDARG;
    // Only the standard file include exists here; a custom handler cannot be called.
    if (Include && Include != D3D_COMPILE_STANDARD_FILE_INCLUDE)
        return E_NOTIMPL;
    CompileRequest request;
    request.source.assign(static_cast<const char*>(SrcData), SrcDataSize);
    request.sourceName = SourceName ? SourceName : "";
    for (const D3D_SHADER_MACRO* m = Defines; m && m->Name; ++m)
        request.macros.emplace_back(m->Name, m->Definition ? m->Definition : "");
    request.entryPoint = Entrypoint;
    request.target = Target;
    request.flags = Flags1;
    if (std::string refusal = compileFlagsRefusal(Flags1); !refusal.empty()) {
        if (ErrorMsgs) {
            std::string text = request.sourceName + "(1,1): error: " + refusal + "\n";
            *ErrorMsgs = makeBlob(std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
        }
        return E_INVALIDARG;
    }
    std::error_code ec;
    request.currentDirectory = std::filesystem::current_path(ec).string();
    if (!Include) // without a handler #include fails, as in Direct3D
        request.currentDirectory = "/nonexistent-include-directory";
    CompileResponse response = runInHelper(request, request.sourceName);
    if ((Flags1 & D3DCOMPILE_WARNINGS_ARE_ERRORS) && SUCCEEDED(response.result) && warningsAsErrors(response.messages))
        response.result = E_FAIL;
    if (ErrorMsgs && !response.messages.empty()) {
        std::vector<uint8_t> text(response.messages.begin(), response.messages.end());
        text.push_back(0);
        *ErrorMsgs = makeBlob(std::move(text));
    }
    if (FAILED(response.result))
        return response.result;
    *Code = makeBlob(std::move(response.code));
    return S_OK;
}

HRESULT D3DCompile(LPCVOID SrcData, SIZE_T SrcDataSize, LPCSTR SourceName, const D3D_SHADER_MACRO* Defines,
    ID3DInclude* Include, LPCSTR Entrypoint, LPCSTR Target, UINT Flags1, UINT Flags2, ID3DBlob** Code,
    ID3DBlob** ErrorMsgs)
{
    return D3DCompile2(SrcData, SrcDataSize, SourceName, Defines, Include, Entrypoint, Target, Flags1, Flags2, 0,
        nullptr, 0, Code, ErrorMsgs);
}
