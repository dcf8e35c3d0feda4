// D3DCompile2 and blobs: compilation is handed to helper processes (a pool
// that grows one helper at a time while compiles wait) over a socket pair
// each, so a crash of the HLSL compiler ends one helper and, when a new helper
// crashes on the same shader too, becomes a compile error here. A helper
// that overruns its time or memory is ended and its compile fails at once;
// so does one whose compile was cancelled (CompileControl.h). A shader
// compiled before is taken from the disk cache (ShaderCache.h) and no helper
// runs for it.

#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/CompileControl.h"
#include "platform/d3d11/internal/ComObject.h"
#include "platform/d3d11/internal/CompileProtocol.h"
#include "platform/d3d11/internal/CompilerPool.h"
#include "platform/d3d11/internal/ProgramCache.h"
#include "platform/d3d11/internal/ShaderCache.h"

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
#include <set>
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

// How long a helper may take over one compile, and how much address space it
// may use. Real shaders compile in well under a second (the largest of the
// collections the tests draw in about two) and the helper uses a few hundred
// megabytes, most of them the OpenGL driver's; a compile past either limit
// is one that would never end (an include cycle, a runaway expansion).
constexpr std::chrono::milliseconds kDefaultCompileTimeLimit{60000};
constexpr uint64_t kDefaultHelperAddressSpace = uint64_t(4) << 30;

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
            if (closing_)
                return std::nullopt;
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
                busyPids_.insert(h.pid);
                return h;
            }
            ++starting_;
            lastStart_ = Clock::now();
        }
        std::optional<Helper> h = spawn();
        bool closing = false;
        if (h) {
            std::lock_guard lock(mutex_);
            closing = closing_;
            if (!closing)
                busyPids_.insert(h->pid);
        }
        if (!h || closing) {
            {
                std::lock_guard lock(mutex_);
                --starting_;
                --busy_;
            }
            available_.notify_all();
            if (h)
                end(*h, true);
            return std::nullopt;
        }
        h->starting = true;
        return h;
    }

    // Ends every helper on a compile, and fails every later acquire.
    void endAll()
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            // Killed while listed: a listed helper is not reaped yet, so its id is its own.
            for (pid_t pid : busyPids_)
                ::kill(pid, SIGKILL);
        }
        available_.notify_all();
        dropIdle();
    }

    void reopen()
    {
        std::lock_guard lock(mutex_);
        closing_ = false;
    }

    bool closing()
    {
        std::lock_guard lock(mutex_);
        return closing_;
    }

    void setLimits(std::chrono::milliseconds time, uint64_t addressSpace)
    {
        std::lock_guard lock(mutex_);
        timeLimit_ = time;
        addressSpace_ = addressSpace;
    }

    std::chrono::milliseconds timeLimit()
    {
        std::lock_guard lock(mutex_);
        return timeLimit_;
    }

    uint64_t addressSpace()
    {
        std::lock_guard lock(mutex_);
        return addressSpace_;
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
            busyPids_.erase(h.pid);
            if (healthy && !closing_)
                idle_.push_back(h);
            else
                healthy = false;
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

    // The program later helpers are started from.
    std::string helperPath()
    {
        std::lock_guard lock(mutex_);
        return path_.empty() ? defaultHelperPath() : path_;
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
        std::string limit;
        {
            std::lock_guard lock(mutex_);
            path = path_.empty() ? defaultHelperPath() : path_;
            limit = "--address-space-limit=" + std::to_string(addressSpace_);
        }
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        char* argv[] = {path.data(), limit.data(), nullptr};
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
    std::set<pid_t> busyPids_; // helpers out on a compile, until they are idle or reaped
    bool closing_ = false;     // endAll was called: no compile starts any more
    std::chrono::milliseconds timeLimit_ = kDefaultCompileTimeLimit;
    uint64_t addressSpace_ = kDefaultHelperAddressSpace;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

// The files a caller's include handler opened for one D3DCompile2 call,
// closed when the call ends, last opened first.
class CallerIncludeFiles {
public:
    explicit CallerIncludeFiles(ID3DInclude* handler) : handler_(handler) {}
    ~CallerIncludeFiles()
    {
        for (auto it = opened_.rbegin(); it != opened_.rend(); ++it)
            handler_->Close(*it);
    }
    CallerIncludeFiles(const CallerIncludeFiles&) = delete;
    CallerIncludeFiles& operator=(const CallerIncludeFiles&) = delete;

    IncludeReply open(const IncludeRequest& request)
    {
        IncludeReply reply;
        if (!handler_)
            return reply;
        LPCVOID parent = request.parent > 0 && request.parent <= opened_.size() ? opened_[request.parent - 1] : nullptr;
        LPCVOID data = nullptr;
        UINT bytes = 0;
        const HRESULT hr = handler_->Open(request.system ? D3D_INCLUDE_SYSTEM : D3D_INCLUDE_LOCAL,
            request.name.c_str(), parent, &data, &bytes);
        if (FAILED(hr))
            return reply;
        opened_.push_back(data);
        reply.found = true;
        reply.id = uint32_t(opened_.size());
        if (data && bytes > 0)
            reply.text.assign(static_cast<const char*>(data), bytes);
        return reply;
    }

private:
    ID3DInclude* handler_;
    std::vector<LPCVOID> opened_;
};

// The token of this thread's ScopedCompileToken, if one lives. A plain
// pointer: a thread-local with a destructor would keep the plug-in that
// holds this layer loaded after it is closed (glibc defers the unload to
// the thread's end).
thread_local const std::shared_ptr<CompileToken>* scopedToken = nullptr;

std::shared_ptr<CompileToken> currentTokenOfThread() { return scopedToken ? *scopedToken : nullptr; }

} // namespace

// The token's side that the pool uses: which helper a token's compile is on.
class CompileTokenAccess {
public:
    // Ties `pid` to the token; false (nothing tied) when it was cancelled.
    static bool attach(CompileToken& token, pid_t pid)
    {
        std::lock_guard lock(token.mutex_);
        if (token.cancelled_)
            return false;
        token.helper_ = pid;
        return true;
    }
    static void detach(CompileToken& token)
    {
        std::lock_guard lock(token.mutex_);
        token.helper_ = -1;
    }
};

void CompileToken::cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Killed while tied: the helper is reaped only after it is detached.
    if (helper_ > 0)
        ::kill(helper_, SIGKILL);
}

bool CompileToken::cancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

ScopedCompileToken::ScopedCompileToken(std::shared_ptr<CompileToken> token)
    : token_(std::move(token)), previous_(scopedToken)
{
    scopedToken = &token_;
}

ScopedCompileToken::~ScopedCompileToken() { scopedToken = previous_; }

void endAllCompiles() { pool().endAll(); }

void allowCompiles() { pool().reopen(); }

namespace {

// How one compile on one helper went.
enum class Outcome {
    Answered,    // the response is there
    Ended,       // the helper ended or garbled its answer: may be tried again
    TimedOut,    // no answer within the time limit: the helper was killed
    OutOfMemory, // the helper ran out of its address space and ended
    Cancelled,   // the compile's token was cancelled, or the program is ending
};

// One compile on one helper: its response, when it answered; `ended` says
// how a helper that failed ended.
Outcome compileOnce(Helper helper, const CompileRequest& request, CallerIncludeFiles& includes,
    std::optional<CompileResponse>& response, std::string& ended)
{
    const std::shared_ptr<CompileToken> token = currentTokenOfThread();
    if (token && !CompileTokenAccess::attach(*token, helper.pid)) {
        ended = pool().release(helper, true);
        return Outcome::Cancelled;
    }
    const auto deadline = std::chrono::steady_clock::now() + pool().timeLimit();
    Outcome outcome = Outcome::Ended;
    bool ok = writeMessage(helper.fd, encodeRequest(request));
    std::vector<uint8_t> reply;
    while (ok) {
        bool timedOut = false;
        if (!readMessageBy(helper.fd, reply, deadline, timedOut)) {
            outcome = timedOut ? Outcome::TimedOut : Outcome::Ended;
            break;
        }
        const std::optional<HelperMessage> kind = helperMessageKind(reply);
        if (kind == HelperMessage::Include) {
            std::optional<IncludeRequest> asked = decodeIncludeRequest(reply);
            ok = asked && writeMessage(helper.fd, encodeIncludeReply(includes.open(*asked)));
            continue;
        }
        if (kind == HelperMessage::OutOfMemory) {
            outcome = Outcome::OutOfMemory;
            break;
        }
        response = decodeResponse(reply);
        if (response)
            outcome = Outcome::Answered;
        break;
    }
    if (token)
        CompileTokenAccess::detach(*token);
    if (outcome != Outcome::Answered && ((token && token->cancelled()) || pool().closing()))
        outcome = Outcome::Cancelled;
    ended = pool().release(helper, outcome == Outcome::Answered);
    return outcome;
}

std::string limitText(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

// A helper that ends in the middle of a compile (a fault, or killed when
// memory ran short) is replaced and the compile tried once more before it
// fails: the shader itself may be fine. The log says that it happened. A
// compile ended for its time or memory limit, or cancelled, is not tried
// again: it would only end the same way.
// `firstHelper` says whether the answer came from the first helper asked.
CompileResponse runInHelper(const CompileRequest& request, const std::string& shownName, CallerIncludeFiles& includes,
    bool& firstHelper)
{
    firstHelper = false;
    CompileResponse failed;
    failed.result = E_FAIL;
    const std::string logName = shownName.empty() ? std::string("an unnamed shader") : shownName;
    std::string firstEnd;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::shared_ptr<CompileToken> token = currentTokenOfThread();
        const bool cancelled = (token && token->cancelled()) || pool().closing();
        std::optional<Helper> helper = cancelled ? std::nullopt : pool().acquire();
        if (!helper && (cancelled || pool().closing())) {
            failed.result = E_ABORT;
            failed.messages = shownName + "(1,1): error: the compile was ended before it finished (a newer compile "
                "replaced it, or the program is ending)\n";
            return failed;
        }
        if (!helper) {
            failed.messages = shownName + "(1,1): error: the shader compiler could not be started\n";
            return failed;
        }
        std::string ended;
        std::optional<CompileResponse> response;
        const Outcome outcome = compileOnce(*helper, request, includes, response, ended);
        if (outcome == Outcome::Cancelled) {
            failed.result = E_ABORT;
            failed.messages = shownName + "(1,1): error: the compile was ended before it finished (a newer compile "
                "replaced it, or the program is ending)\n";
            return failed;
        }
        if (outcome == Outcome::TimedOut) {
            const std::string limit = limitText(pool().timeLimit());
            std::fprintf(stderr, "d3d11gl: the shader compiler did not finish %s within %s and was ended\n",
                logName.c_str(), limit.c_str());
            failed.messages = shownName + "(1,1): error: the shader compiler did not finish this shader within "
                + limit + " and was ended\n";
            return failed;
        }
        if (outcome == Outcome::OutOfMemory) {
            const std::string limit = std::to_string(pool().addressSpace() >> 20) + " MiB";
            std::fprintf(stderr, "d3d11gl: the shader compiler needed more than %s of memory for %s and was ended\n",
                limit.c_str(), logName.c_str());
            failed.messages = shownName + "(1,1): error: the shader compiler needed more than its " + limit
                + " of memory for this shader and was ended\n";
            return failed;
        }
        if (response && attempt == 0) {
            firstHelper = true;
            return std::move(*response);
        }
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

// The folders of the shader cache; the defaults are read from the
// environment on first use.
class CacheFolders {
public:
    std::optional<std::filesystem::path> user()
    {
        std::lock_guard lock(mutex_);
        settle();
        return user_;
    }
    std::optional<std::filesystem::path> shipped()
    {
        std::lock_guard lock(mutex_);
        settle();
        return shipped_;
    }
    void set(std::optional<std::filesystem::path> user, std::optional<std::filesystem::path> shipped)
    {
        std::lock_guard lock(mutex_);
        user_ = std::move(user);
        shipped_ = std::move(shipped);
        settled_ = true;
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        settled_ = false;
    }

private:
    void settle()
    {
        if (settled_)
            return;
        user_ = defaultShaderCacheFolder();
        shipped_ = defaultShippedShaderFolder();
        settled_ = true;
    }

    std::mutex mutex_;
    bool settled_ = false;
    std::optional<std::filesystem::path> user_;
    std::optional<std::filesystem::path> shipped_;
};

CacheFolders& cacheFolders()
{
    static CacheFolders instance;
    return instance;
}

// A compile served by the shader cache, else by a helper, whose successful
// answer then goes into the user's cache. Answers that depend on more than
// the cache can check are not kept: failures (which name what went wrong in
// this run, such as a helper that ended) and answers of a second helper.
CompileResponse compileOrFindCached(const CompileRequest& request, CallerIncludeFiles& includes)
{
    const std::optional<std::string> key = shaderCacheKey(request, helperIdentity(pool().helperPath()));
    const std::optional<std::filesystem::path> shipped = key ? cacheFolders().shipped() : std::nullopt;
    const std::optional<std::filesystem::path> user = key ? cacheFolders().user() : std::nullopt;
    for (const std::optional<std::filesystem::path>& folder : {shipped, user})
        if (folder)
            if (std::optional<CompileResponse> found = findCachedShader(*folder, *key))
                return std::move(*found);
    bool firstHelper = false;
    CompileResponse response = runInHelper(request, request.sourceName, includes, firstHelper);
    if (user && firstHelper && SUCCEEDED(response.result) && !response.code.empty())
        storeCachedShader(*user, *key, response);
    return response;
}

// Why D3DCompile refuses `flags`, or "". Flags that change no value, layout
// or message of the code this layer makes are taken: debug information,
// validation, optimisation levels, flow-control preferences, partial
// precision (Shader Model 4 and 5 compute in full precision), strictness
// (the legacy syntax it forbids is refused here anyway), backwards
// compatibility (which the compiler helper reads: it takes the Direct3D 9
// style sampling then), debug names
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

void setCompilerLimits(std::chrono::milliseconds time, uint64_t addressSpace)
{
    pool().dropIdle();
    pool().setLimits(time, addressSpace);
}

void resetCompilerLimits() { setCompilerLimits(kDefaultCompileTimeLimit, kDefaultHelperAddressSpace); }

void setShaderCacheFolders(std::optional<std::filesystem::path> user, std::optional<std::filesystem::path> shipped)
{
    cacheFolders().set(std::move(user), std::move(shipped));
}

void resetShaderCacheFolders() { cacheFolders().reset(); }

std::optional<std::filesystem::path> programCacheFolder() { return cacheFolders().user(); }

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
    // Without a handler #include fails, as in Direct3D.
    request.includes = !Include                                  ? CompileRequest::Includes::None
        : Include == D3D_COMPILE_STANDARD_FILE_INCLUDE ? CompileRequest::Includes::Files
                                                       : CompileRequest::Includes::Caller;
    CallerIncludeFiles includes(request.includes == CompileRequest::Includes::Caller ? Include : nullptr);
    CompileResponse response = compileOrFindCached(request, includes);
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
