/*
 * Runs one HLSL suite file against a Direct3D 11 device and writes one verdict line per shader
 * section and per probe to a file descriptor. The file's sections are handled in order. A require
 * section sets the shader model, the compile flags, or a reason the segment cannot run. Shader
 * sections are compiled at once, and resource, sampler and input layout sections build device
 * objects kept in maps keyed by kind and slot. Test sections then draw and probe, reading results
 * back into a cache. That cache is emptied whenever a draw, a clear or a new resource may change
 * contents.
 */
#include "FileRun.h"

#include "SuiteFile.h"
#include "Verdicts.h"

#include "platform/d3d11/d3d11.h"
#include "platform/d3d11/d3dcompiler.h"
#include "platform/d3d11/internal/Readback.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace hlslsuite {
namespace {

// Move-only holder of one COM reference, released on destruction. `out()` releases any held
// reference before handing out its address, so a reused holder does not keep the old object.
template <class T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& o) noexcept : p(o.p) { o.p = nullptr; }
    Com& operator=(Com&& o) noexcept
    {
        // Swapping hands the old pointer to the moved-from holder, which releases it when
        // destroyed.
        std::swap(p, o.p);
        return *this;
    }
    ~Com()
    {
        if (p)
            p->Release();
    }
    T* get() const { return p; }
    T** out()
    {
        if (p)
            p->Release();
        p = nullptr;
        return &p;
    }
};

std::vector<std::string> words(const std::string& s)
{
    // Splits on any whitespace; an empty or all-space string gives an empty vector.
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string oneLine(std::string s, size_t limit = 400)
{
    // Tabs and line breaks become spaces, so a compiler message stays on its verdict's single
    // output line.
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    // A 500-character message keeps its first 400 characters followed by "...".
    if (s.size() > limit)
        s = s.substr(0, limit) + "...";
    return s;
}

std::string hex(uint32_t v)
{
    char b[16];
    // Always zero-padded to eight digits: 255 prints as 0x000000ff.
    std::snprintf(b, sizeof b, "0x%08x", v);
    return b;
}

struct Format {
    DXGI_FORMAT dxgi = DXGI_FORMAT_R32G32B32A32_FLOAT;
    uint32_t channels = 4;
    char kind = 'f'; // f(loat), u(int), i(nt), t(ypeless)
    // Every format in the table has 32-bit channels, so r32g32 takes 8 bytes and r32g32b32a32
    // takes 16.
    uint32_t bytes() const { return channels * 4; }
};

std::optional<Format> parseFormat(const std::string& name)
{
    static const struct {
        const char* name;
        Format format;
    } table[] = {
        {"r32g32b32a32-float", {DXGI_FORMAT_R32G32B32A32_FLOAT, 4, 'f'}},
        {"r32g32b32a32-uint", {DXGI_FORMAT_R32G32B32A32_UINT, 4, 'u'}},
        {"r32g32b32a32-sint", {DXGI_FORMAT_R32G32B32A32_SINT, 4, 'i'}},
        {"r32g32-float", {DXGI_FORMAT_R32G32_FLOAT, 2, 'f'}},
        {"r32g32-uint", {DXGI_FORMAT_R32G32_UINT, 2, 'u'}},
        {"r32g32-sint", {DXGI_FORMAT_R32G32_SINT, 2, 'i'}},
        {"r32-float", {DXGI_FORMAT_R32_FLOAT, 1, 'f'}},
        {"r32-float-shadow", {DXGI_FORMAT_R32_FLOAT, 1, 'f'}},
        {"r32-uint", {DXGI_FORMAT_R32_UINT, 1, 'u'}},
        {"r32-sint", {DXGI_FORMAT_R32_SINT, 1, 'i'}},
        {"r32-typeless", {DXGI_FORMAT_R32_TYPELESS, 1, 't'}},
        {"d32-float", {DXGI_FORMAT_D32_FLOAT, 1, 'f'}},
    };
    // The match is on the exact name; an unknown name gives nullopt. The shadow name maps to the
    // same format as r32-float.
    for (const auto& row : table)
        if (name == row.name)
            return row.format;
    return std::nullopt;
}

// A data word: "0x3f800000" is bits, "1.5" a float; a whole number is a
// float in a float format and an integer otherwise.
uint32_t dataWord(const std::string& token, char kind)
{
    // Base 0 lets strtoll read the hex prefix, so "-0x1" gives -1 and then 0xffffffff as a word.
    if (token.rfind("0x", 0) == 0 || token.rfind("-0x", 0) == 0)
        return uint32_t(std::strtoll(token.c_str(), nullptr, 0));
    // The letters n and N catch "nan" and "inf", so they parse as floats even in an integer
    // format.
    bool fractional = token.find_first_of(".eEnN") != std::string::npos;
    if (kind == 'f' || fractional) {
        float f = std::strtof(token.c_str(), nullptr);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    // Negative integers go through a signed parse and wrap, so "-1" becomes 0xffffffff.
    if (token[0] == '-')
        return uint32_t(std::strtoll(token.c_str(), nullptr, 10));
    return uint32_t(std::strtoull(token.c_str(), nullptr, 10));
}

// One resource section's description and the device objects made from it. A non-empty `error`
// makes every later draw unrun while the resource stays in the map.
struct Resource {
    std::string kind; // srv, uav, rtv, dsv, vb
    UINT slot = 0;
    Format format;
    std::string dim = "2d";
    UINT width = 1, height = 1, depth = 1, levels = 1, stride = 0, samples = 1;
    std::vector<uint32_t> data;
    Com<ID3D11Resource> resource;
    Com<ID3D11ShaderResourceView> srv;
    Com<ID3D11UnorderedAccessView> uav;
    Com<ID3D11RenderTargetView> rtv;
    Com<ID3D11DepthStencilView> dsv;
    std::string error; // why it could not be made, empty when it was
    bool buffer() const { return dim == "buffer" || dim == "raw_buffer" || dim == "counter_buffer"; }
    // A raw buffer counts 4-byte elements. Otherwise the stride wins when set, so stride 12 gives
    // 12 and an unstrided r32g32 gives 8.
    UINT elementBytes() const
    {
        if (dim == "raw_buffer")
            return 4;
        return stride ? stride : format.bytes();
    }
};

// A shader stage as last read. `present` stays true after a refused or unrun section, so
// `missing()` can block draws with `missing`.
struct Stage {
    bool present = false; // a section of this stage was read
    std::vector<uint8_t> code;
    std::string missing; // why no code, when present and empty
};

class SuiteRun {
public:
    SuiteRun(std::string name, int fd, ID3D11Device* device, ID3D11DeviceContext* context)
        : name_(std::move(name)), fd_(fd), device_(device), context_(context)
    {
        // Every run starts with a 640 by 480 target under the key "rtv 0", in the default
        // four-float format. Draws and probes without an rtv section use it, and an rtv section
        // with index 0 replaces it.
        auto rt = std::make_unique<Resource>();
        rt->kind = "rtv";
        rt->width = 640;
        rt->height = 480;
        create(*rt);
        resources_["rtv 0"] = std::move(rt);
    }

    void run(const std::vector<Section>& sections)
    {
        // Sections are handled strictly in file order: a shader section compiles with whatever
        // model and flags the last require section left. Names that match nothing are skipped.
        for (const Section& s : sections) {
            if (s.name == "require")
                require(s);
            else if (s.name.size() > 7 && s.name.compare(s.name.size() - 7, 7, " shader") == 0)
                shader(s, s.name.substr(0, s.name.size() - 7));
            else if (s.name == "effect")
                shader(s, "effect");
            else if (s.name == "srv" || s.name == "uav" || s.name == "rtv" || s.name == "dsv" || s.name == "vb")
                resource(s);
            else if (s.name == "sampler")
                sampler(s);
            else if (s.name == "input layout")
                inputLayout(s);
            else if (s.name == "test")
                test(s);
        }
    }

private:
    // Output.
    void write(const std::string& line)
    {
        std::string l = line + "\n";
        size_t done = 0;
        // Repeats until the whole line is written, because a write may take only part of it. It
        // gives up silently on an error or a zero-byte write.
        while (done < l.size()) {
            ssize_t n = ::write(fd_, l.data() + done, l.size() - done);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
    // Written just before a compile or a draw, so output that ends after such a line points at the
    // section in progress.
    void at(int line) { write("# at " + name_ + ":" + std::to_string(line)); }
    void result(int line, const std::string& kind, const std::string& detail)
    {
        // Lines read "name:line kind detail", with the detail dropped when empty.
        write(name_ + ":" + std::to_string(line) + " " + kind + (detail.empty() ? "" : " " + oneLine(detail)));
    }

    // [require]: the shader model this segment runs at (5.0, else 4.1, else
    // 4.0 within the file's range), or why it cannot run.
    void require(const Section& s)
    {
        // The allowed models form the half-open range [low, high). A bound given as "<=" becomes m
        // + 1, so m itself stays allowed.
        int low = 0, high = 1000;
        // Flags and the unrun reason start afresh for each require section, so one segment's
        // options do not reach the next.
        flags_ = 0;
        unrun_.clear();
        for (const Line& l : s.body) {
            std::string t = trimmed(l.text);
            if (t.empty() || t[0] == '%')
                continue;
            std::vector<std::string> w = words(t);
            if (w.size() >= 4 && w[0] == "shader" && w[1] == "model") {
                int m = parseModel(w[3]);
                if (w[2] == ">=")
                    low = std::max(low, m);
                else if (w[2] == ">")
                    low = std::max(low, m + 1);
                else if (w[2] == "<")
                    high = std::min(high, m);
                else if (w[2] == "<=")
                    high = std::min(high, m + 1);
            } else if (w[0] == "options:") {
                for (size_t i = 1; i < w.size(); ++i) {
                    if (w[i] == "backcompat")
                        flags_ |= D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY;
                    else if (w[i] == "row-major")
                        flags_ |= D3DCOMPILE_PACK_MATRIX_ROW_MAJOR;
                    else if (w[i] == "column-major")
                        flags_ |= D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR;
                    else if (unrun_.empty())
                        unrun_ = "requires option " + w[i];
                }
            } else if (w[0] == "int64" || w[0] == "native-16-bit" || w[0] == "wave-ops") {
                if (unrun_.empty())
                    unrun_ = "requires " + w[0] + " (shader model 6)";
            } else if (w[0] == "depth-bounds" || w[0] == "clip-planes" || w[0] == "fog" || w[0] == "point-size") {
                if (unrun_.empty())
                    unrun_ = "requires " + w[0] + ", not a Direct3D 11 feature";
            }
        }
        model_ = 0;
        // Tried from highest to lowest, so a range of [41, 1000) picks 50, and [40, 41) picks 40.
        for (int m : {50, 41, 40})
            if (m >= low && m < high) {
                model_ = m;
                break;
            }
        // A model of 0 means no candidate fell in the range.
        if (model_ == 0 && unrun_.empty())
            unrun_ = "requires shader model [" + std::to_string(low) + ", " + std::to_string(high) + "), outside 4.0-5.0";
    }

    // A shader section: compiled now for the segment's model, its verdict
    // against the section's statement.
    void shader(const Section& s, const std::string& stage)
    {
        // The stage's earlier bytecode is cleared first, so a later refused or unrun section
        // cannot leave an older shader in use.
        Stage& st = stages_[stage];
        st.present = true;
        st.code.clear();
        std::string why = unrun_;
        for (const std::string& q : s.qualifiers)
            if (q.find("hex") != std::string::npos)
                why = "precompiled bytecode section";
        static const std::map<std::string, std::string> prefixes = {
            {"vertex", "vs"}, {"pixel", "ps"}, {"geometry", "gs"}, {"hull", "hs"}, {"domain", "ds"}};
        // The reasons below are checked in order and the first one found is kept. A reason from
        // the require section comes before all of them.
        auto prefix = prefixes.find(stage);
        if (why.empty() && stage == "compute")
            why = "the layer has no compute stage";
        if (why.empty() && stage == "effect")
            why = "the layer compiles no effects (fx profiles)";
        if (why.empty() && prefix == prefixes.end())
            why = "unknown stage " + stage;
        // When this check runs, `why` is still empty, so the stage was found in `prefixes` and
        // `prefix->second` can be read. A hull stage at model 41 reports "no hs profile before
        // shader model 5".
        if (why.empty() && (stage == "hull" || stage == "domain") && model_ < 50)
            why = "no " + prefix->second + " profile before shader model 5";
        if (!why.empty()) {
            st.missing = "shader section at line " + std::to_string(s.line) + " unrun";
            result(s.line, "unrun", why);
            return;
        }
        std::string source;
        for (const Line& l : s.body)
            source += l.text + "\n";
        // The profile joins the stage prefix and the model's digits, so a vertex stage at model 41
        // compiles as vs_4_1.
        std::string target = prefix->second + "_" + std::to_string(model_ / 10) + "_" + std::to_string(model_ % 10);
        const bool fail = expectedToFail(s, model_);
        at(s.line);
        ID3DBlob* code = nullptr;
        ID3DBlob* messages = nullptr;
        HRESULT hr = D3DCompile2(source.data(), source.size(), nullptr, nullptr, nullptr, "main", target.c_str(),
            flags_, 0, 0, nullptr, 0, &code, &messages);
        std::string text;
        if (messages) {
            text.assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
            // Trailing NUL bytes in the message blob are dropped so they do not reach the verdict
            // text.
            while (!text.empty() && text.back() == '\0')
                text.pop_back();
            messages->Release();
        }
        const std::string expectation = fail ? "expected to fail" : "expected to compile";
        if (SUCCEEDED(hr) && code) {
            const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
            st.code.assign(bytes, bytes + code->GetBufferSize());
            code->Release();
            // A shader the section expects to fail but that compiles is reported as
            // invalid-compiled, and its bytecode is still kept for draws.
            result(s.line, fail ? "invalid-compiled" : "compiled", target);
            return;
        }
        if (code)
            code->Release();
        st.missing = "shader at line " + std::to_string(s.line) + " refused";
        // The first error is the whole line holding the first "error" in the messages, or all the
        // text when no such word appears.
        std::string firstError = text;
        size_t e = text.find("error");
        if (e != std::string::npos) {
            size_t b = text.rfind('\n', e);
            b = b == std::string::npos ? 0 : b + 1;
            // When no line break follows, `find` gives npos and `substr` runs to the end of the
            // text.
            firstError = text.substr(b, text.find('\n', e) - b);
        }
        std::string own;
        // A compiler crash is checked before any other outcome, so it wins even when the text
        // would also match the other checks.
        if (text.find("the shader compiler crashed") != std::string::npos)
            result(s.line, "helper-crash", target + ": " + firstError);
        else if (ownMessage(text, source, own))
            result(s.line, "own-message", target + " " + expectation + " [" + own + "]: " + firstError);
        else
            result(s.line, fail ? "refused" : "valid-refused", target + ": " + firstError);
    }

    void resource(const Section& s)
    {
        auto r = std::make_unique<Resource>();
        r->kind = s.name;
        // The slot comes from the section's index; an empty index parses as slot 0.
        r->slot = UINT(std::atoi(s.index.c_str()));
        // Depth sections default to d32-float, and vertex buffer sections are always buffers.
        if (r->kind == "dsv")
            r->format = *parseFormat("d32-float");
        if (r->kind == "vb")
            r->dim = "buffer";
        std::vector<std::string> tokens;
        for (const Line& l : s.body) {
            std::string t = trimmed(l.text);
            if (t.empty() || t[0] == '%')
                continue;
            std::vector<std::string> w = words(t);
            // An unknown format records an error and skips creation. The resource is still stored,
            // so later draws and probes report why.
            if (w[0] == "format" && w.size() >= 2) {
                if (auto f = parseFormat(w[1]))
                    r->format = *f;
                else
                    r->error = "format " + w[1];
            } else if (w[0] == "size") {
                // "size (2d, 4, 8)" becomes "2d 4 8": the dimension is 2d, with width 4 and height
                // 8. For 2dms the first number is the sample count. A cube's single number sets
                // both sides, with six faces.
                std::string inside = t.substr(t.find('(') + 1);
                inside = inside.substr(0, inside.find(')'));
                std::replace(inside.begin(), inside.end(), ',', ' ');
                std::vector<std::string> v = words(inside);
                if (v.empty())
                    continue;
                r->dim = v[0];
                std::vector<UINT> n;
                for (size_t i = 1; i < v.size(); ++i)
                    n.push_back(UINT(std::atoi(v[i].c_str())));
                if (r->dim == "2dms" && n.size() >= 3)
                    r->samples = n[0], r->width = n[1], r->height = n[2];
                else if ((r->dim == "3d" || r->dim == "2darray") && n.size() >= 3)
                    r->width = n[0], r->height = n[1], r->depth = n[2];
                else if (r->dim == "cube" && !n.empty())
                    r->width = r->height = n[0], r->depth = 6;
                else {
                    if (!n.empty())
                        r->width = n[0];
                    if (n.size() >= 2)
                        r->height = n[1];
                }
            } else if (w[0] == "levels" && w.size() >= 2) {
                r->levels = UINT(std::atoi(w[1].c_str()));
            } else if (w[0] == "stride" && w.size() >= 2) {
                r->stride = UINT(std::atoi(w[1].c_str()));
            } else {
                // Any other line is data. Its words are converted only after all lines are read,
                // so the format line may come before or after the data.
                for (const std::string& token : w)
                    tokens.push_back(token);
            }
        }
        for (const std::string& token : tokens)
            r->data.push_back(dataWord(token, r->format.kind));
        if (r->error.empty())
            create(*r);
        // The key is kind plus slot, such as "uav 1", or just the kind when the section has no
        // index. A section with the same key replaces, and so destroys, the older resource.
        std::string key = s.name + (s.index.empty() ? "" : " " + std::to_string(r->slot));
        resources_[key] = std::move(r);
        // Cached readbacks are keyed by resource address, and a replaced resource has just been
        // destroyed.
        readbacks_.clear();
    }

    void create(Resource& r)
    {
        // A vertex buffer holds the data words as given, with at least one zero word so the buffer
        // is never empty.
        if (r.kind == "vb") {
            std::vector<uint32_t> data = r.data;
            if (data.empty())
                data.push_back(0);
            D3D11_BUFFER_DESC d{UINT(data.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
            D3D11_SUBRESOURCE_DATA init{data.data(), 0, 0};
            Com<ID3D11Buffer> b;
            if (FAILED(device_->CreateBuffer(&d, &init, b.out())))
                r.error = "CreateBuffer of a vertex buffer failed";
            // Ownership passes to the resource without a Release, and the local holder is emptied
            // so its destructor does nothing.
            r.resource.p = b.p;
            b.p = nullptr;
            return;
        }
        if (r.buffer()) {
            createBuffer(r);
            return;
        }
        if (r.dim == "2dms" && r.kind == "srv") {
            r.error = "multisampled texture with data (not uploadable through Direct3D 11)";
            return;
        }
        UINT bind = 0;
        if (r.kind == "srv")
            bind = D3D11_BIND_SHADER_RESOURCE;
        else if (r.kind == "uav")
            bind = D3D11_BIND_UNORDERED_ACCESS;
        else if (r.kind == "rtv")
            bind = D3D11_BIND_RENDER_TARGET;
        else
            bind = D3D11_BIND_DEPTH_STENCIL;
        std::vector<D3D11_SUBRESOURCE_DATA> init;
        std::vector<uint32_t> data = r.data;
        size_t need = 0;
        // A 3d texture is one slice whose depth shrinks per level. Other kinds use `depth` as the
        // array size, which is 6 for a cube.
        const UINT layers = r.dim == "3d" ? 1 : r.depth;
        // Words needed for every subresource. For example, 4 by 4 with two levels and four
        // channels needs 4*4*4 + 2*2*4 = 80 words.
        for (UINT layer = 0; layer < layers; ++layer)
            for (UINT m = 0; m < r.levels; ++m) {
                UINT w = std::max(1u, r.width >> m), h = std::max(1u, r.height >> m);
                UINT d = r.dim == "3d" ? std::max(1u, r.depth >> m) : 1;
                need += size_t(w) * h * d * r.format.channels;
            }
        // Missing data is zero-filled and extra data is left unused. The size is at least one
        // word, so `data.data()` has something to point at.
        data.resize(std::max(need, size_t(1)), 0);
        size_t offset = 0;
        // Entries run layer by layer with levels inside, the order of Direct3D 11 subresource
        // indices. Row and slice pitches are in bytes.
        for (UINT layer = 0; layer < layers; ++layer)
            for (UINT m = 0; m < r.levels; ++m) {
                UINT w = std::max(1u, r.width >> m), h = std::max(1u, r.height >> m);
                UINT d = r.dim == "3d" ? std::max(1u, r.depth >> m) : 1;
                init.push_back({data.data() + offset, w * r.format.bytes(), w * h * r.format.bytes()});
                offset += size_t(w) * h * d * r.format.channels;
            }
        // Depth and multisampled textures get no initial data.
        const bool initial = r.kind != "dsv" && r.samples == 1;
        HRESULT hr;
        if (r.dim == "3d") {
            D3D11_TEXTURE3D_DESC d{r.width, r.height, r.depth, r.levels, r.format.dxgi, D3D11_USAGE_DEFAULT, bind, 0, 0};
            Com<ID3D11Texture3D> t;
            hr = device_->CreateTexture3D(&d, initial ? init.data() : nullptr, t.out());
            r.resource.p = t.p;
            t.p = nullptr;
        } else {
            D3D11_TEXTURE2D_DESC d{r.width, r.height, r.levels, layers, r.format.dxgi, {r.samples, 0},
                D3D11_USAGE_DEFAULT, bind, 0, r.dim == "cube" ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u};
            Com<ID3D11Texture2D> t;
            hr = device_->CreateTexture2D(&d, initial ? init.data() : nullptr, t.out());
            r.resource.p = t.p;
            t.p = nullptr;
        }
        // A texture that failed to be made reports the HRESULT and gets no view.
        if (FAILED(hr) || !r.resource.get()) {
            r.error = "texture creation failed (" + hex(uint32_t(hr)) + ")";
            return;
        }
        // Each view is made with a null description, so it covers the whole resource in its own
        // format.
        if (r.kind == "srv")
            hr = device_->CreateShaderResourceView(r.resource.get(), nullptr, r.srv.out());
        else if (r.kind == "uav")
            hr = device_->CreateUnorderedAccessView(r.resource.get(), nullptr, r.uav.out());
        else if (r.kind == "rtv")
            hr = device_->CreateRenderTargetView(r.resource.get(), nullptr, r.rtv.out());
        else
            hr = device_->CreateDepthStencilView(r.resource.get(), nullptr, r.dsv.out());
        if (FAILED(hr))
            r.error = r.kind + " view creation failed (" + hex(uint32_t(hr)) + ")";
        // Every new render target starts cleared to zero.
        if (r.kind == "rtv" && r.rtv.get()) {
            const float zero[4] = {0, 0, 0, 0};
            context_->ClearRenderTargetView(r.rtv.get(), zero);
        }
    }

    void createBuffer(Resource& r)
    {
        const UINT element = r.elementBytes();
        std::vector<uint32_t> data = r.data;
        // The buffer holds `width` elements. Width 16 with stride 12 gives 48 words, or 192 bytes,
        // again at least one word.
        data.resize(std::max<size_t>(size_t(r.width) * element / 4, 1), 0);
        UINT misc = 0;
        // Raw takes precedence; any stride or a counter makes the buffer structured; otherwise it
        // is typed by its format.
        if (r.dim == "raw_buffer")
            misc = D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
        else if (r.stride || r.dim == "counter_buffer")
            misc = D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
        UINT bind = r.kind == "uav" ? UINT(D3D11_BIND_UNORDERED_ACCESS) : UINT(D3D11_BIND_SHADER_RESOURCE);
        D3D11_BUFFER_DESC d{UINT(data.size() * 4), D3D11_USAGE_DEFAULT, bind, 0, misc,
            misc == D3D11_RESOURCE_MISC_BUFFER_STRUCTURED ? element : 0};
        D3D11_SUBRESOURCE_DATA init{data.data(), 0, 0};
        Com<ID3D11Buffer> b;
        HRESULT hr = device_->CreateBuffer(&d, &init, b.out());
        r.resource.p = b.p;
        b.p = nullptr;
        if (FAILED(hr)) {
            r.error = "buffer creation failed (" + hex(uint32_t(hr)) + ")";
            return;
        }
        // The buffer is kept, so a probe can still read it, but the error makes every draw unrun.
        if (r.kind != "uav") {
            r.error = "shader resource views of buffers (the layer's views are of textures only)";
            return;
        }
        D3D11_UNORDERED_ACCESS_VIEW_DESC v{};
        v.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        // The view starts at element 0 and covers `width` elements.
        v.Buffer = {0, r.width, 0};
        if (r.dim == "raw_buffer") {
            v.Format = DXGI_FORMAT_R32_TYPELESS;
            v.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_RAW;
        } else if (misc == D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) {
            v.Format = DXGI_FORMAT_UNKNOWN;
            if (r.dim == "counter_buffer")
                v.Buffer.Flags = D3D11_BUFFER_UAV_FLAG_COUNTER;
        } else {
            v.Format = r.format.dxgi;
        }
        hr = device_->CreateUnorderedAccessView(r.resource.get(), &v, r.uav.out());
        if (FAILED(hr))
            r.error = "buffer UAV creation failed (" + hex(uint32_t(hr)) + ")";
    }

    void sampler(const Section& s)
    {
        // Defaults: point filtering, clamp on all three axes, no LOD bias, anisotropy 1, a zero
        // border and LOD from 0 to 1000.
        D3D11_SAMPLER_DESC d{D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
            D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
        bool comparison = false;
        for (const Line& l : s.body) {
            std::vector<std::string> w = words(l.text);
            if (w.empty())
                continue;
            if (w[0] == "filter" && w.size() >= 4) {
                // The words name min, mag and mip in that order. They set the D3D11_FILTER bits
                // 0x10, 0x4 and 0x1, so "linear linear point" gives 0x14,
                // MIN_MAG_LINEAR_MIP_POINT.
                int f = 0;
                if (w[1] == "linear")
                    f |= 0x10;
                if (w[2] == "linear")
                    f |= 0x4;
                if (w[3] == "linear")
                    f |= 0x1;
                d.Filter = D3D11_FILTER(f);
            } else if (w[0] == "address") {
                D3D11_TEXTURE_ADDRESS_MODE* modes[] = {&d.AddressU, &d.AddressV, &d.AddressW};
                // Up to three words set U, V and W; axes not given stay at clamp, and an unknown
                // word means clamp.
                for (size_t i = 1; i < w.size() && i <= 3; ++i)
                    *modes[i - 1] = w[i] == "wrap" ? D3D11_TEXTURE_ADDRESS_WRAP
                        : w[i] == "mirror"         ? D3D11_TEXTURE_ADDRESS_MIRROR
                        : w[i] == "border"         ? D3D11_TEXTURE_ADDRESS_BORDER
                                                   : D3D11_TEXTURE_ADDRESS_CLAMP;
            } else if (w[0] == "comparison" && w.size() >= 2) {
                comparison = true;
                d.ComparisonFunc = comparisonFunction(std::vector<std::string>(w.begin() + 1, w.end()));
            }
        }
        // The comparison bit is added after all lines are read, so a filter line may come before
        // or after the comparison line.
        if (comparison)
            d.Filter = D3D11_FILTER(d.Filter | 0x80);
        Com<ID3D11SamplerState> state;
        // The result is not checked: a failed creation stores an empty holder, and the slot is
        // then bound to null.
        device_->CreateSamplerState(&d, state.out());
        samplers_[UINT(std::atoi(s.index.c_str()))] = std::move(state);
    }

    static D3D11_COMPARISON_FUNC comparisonFunction(const std::vector<std::string>& w)
    {
        std::string t;
        // The words are rejoined with single spaces, so "less equal" matches however it was
        // spaced. Any unknown name gives ALWAYS.
        for (const std::string& x : w)
            t += (t.empty() ? "" : " ") + x;
        if (t == "never")
            return D3D11_COMPARISON_NEVER;
        if (t == "less")
            return D3D11_COMPARISON_LESS;
        if (t == "equal")
            return D3D11_COMPARISON_EQUAL;
        if (t == "less equal")
            return D3D11_COMPARISON_LESS_EQUAL;
        if (t == "greater")
            return D3D11_COMPARISON_GREATER;
        if (t == "not equal")
            return D3D11_COMPARISON_NOT_EQUAL;
        if (t == "greater equal")
            return D3D11_COMPARISON_GREATER_EQUAL;
        return D3D11_COMPARISON_ALWAYS;
    }

    void inputLayout(const Section& s)
    {
        // Each section replaces the whole layout. Lines read "slot format semantic [index]". An
        // unknown format keeps the four-float default.
        layout_.clear();
        for (const Line& l : s.body) {
            std::vector<std::string> w = words(l.text);
            if (w.size() < 3 || w[0][0] == '%')
                continue;
            Element e;
            e.slot = UINT(std::atoi(w[0].c_str()));
            if (auto f = parseFormat(w[1]))
                e.format = *f;
            std::string semantic = w[2];
            // Trailing digits give the semantic index: "TEXCOORD1" gives name TEXCOORD and index
            // 1, and "POSITION" gives index 0.
            size_t digits = semantic.find_last_not_of("0123456789") + 1;
            e.index = digits < semantic.size() ? UINT(std::atoi(semantic.c_str() + digits)) : 0;
            e.name = semantic.substr(0, digits);
            if (w.size() >= 4) // "1 r32-float CASCADE 1": the index in a column of its own
                e.index = UINT(std::atoi(w[3].c_str()));
            layout_.push_back(e);
        }
    }

    // [test]: commands in order; a probe is judged against the last draw.
    void test(const Section& s)
    {
        // A command the runner skipped affects only the test section it appears in.
        taint_.clear();
        for (const Line& l : s.body) {
            // A model of 0, from a failed require section, is treated as 50 when prefixes are
            // stripped.
            Command c = stripPrefixes(l.text, model_ ? model_ : 50);
            if (c.text.empty() || c.text[0] == '%' || !c.run)
                continue;
            std::vector<std::string> w = words(c.text);
            const std::string& verb = w[0];
            // Probes are checked before the unrun test, so an unrun segment still gives one unrun
            // verdict per probe.
            if (verb.rfind("probe", 0) == 0) {
                probe(l.number, c.text);
            } else if (!unrun_.empty()) {
                continue;
            } else if (verb == "draw") {
                at(l.number);
                draw(l.number, w);
            } else if (verb == "uniform") {
                uniform(w);
            } else if (verb == "clear" && w.size() >= 3) {
                clear(w);
            } else if (verb == "depth" && w.size() >= 2) {
                depth_ = comparisonFunction(std::vector<std::string>(w.begin() + 1, w.end()));
            } else if (verb == "viewport") {
                viewport(c.text);
            } else if (verb == "dispatch") {
                // The compute command sets the draw state, so the probes that follow report it as
                // unrun.
                draw_ = DrawState::Unrun;
                drawNote_ = "dispatch: the layer has no compute stage";
            } else {
                // From here to the end of this test section, every probe reports unrun. This
                // includes a clear with too few words.
                taint_ = "command '" + c.text + "' is not run";
            }
        }
    }

    void uniform(const std::vector<std::string>& w)
    {
        if (w.size() < 3)
            return;
        // The offset counts 32-bit words: "uniform 4 float4 1 2 3 4" fills words 4 to 7.
        size_t offset = size_t(std::atoi(w[1].c_str()));
        const std::string& type = w[2];
        std::vector<uint32_t> words;
        for (size_t i = 3; i < w.size(); ++i) {
            const std::string& v = w[i];
            // A double takes two words in memory order.
            if (type.rfind("double", 0) == 0) {
                double d = std::strtod(v.c_str(), nullptr);
                uint32_t two[2];
                std::memcpy(two, &d, 8);
                words.insert(words.end(), two, two + 2);
            } else if (type.rfind("int64", 0) == 0 || type.rfind("uint64", 0) == 0) {
                // A 64-bit value is stored low word first, then the high word.
                uint64_t u = type[0] == 'i' ? uint64_t(std::strtoll(v.c_str(), nullptr, 0)) : std::strtoull(v.c_str(), nullptr, 0);
                words.push_back(uint32_t(u));
                words.push_back(uint32_t(u >> 32));
            } else if (type.rfind("float", 0) == 0) {
                // A whole number is stored as the bits of the float with that value, so 3 becomes
                // 3.0f; a hex token is stored as raw bits.
                words.push_back(dataWord(v.find_first_of(".eEnN") == std::string::npos && v.rfind("0x", 0) != 0 ? v + ".0" : v, 'f'));
            } else {
                words.push_back(v[0] == '-' ? uint32_t(std::strtoll(v.c_str(), nullptr, 0)) : uint32_t(std::strtoull(v.c_str(), nullptr, 0)));
            }
        }
        // The buffer grows with zeros, and later uniforms overwrite earlier ones where they
        // overlap.
        if (uniforms_.size() < offset + words.size())
            uniforms_.resize(offset + words.size(), 0);
        std::copy(words.begin(), words.end(), uniforms_.begin() + long(offset));
    }

    void clear(const std::vector<std::string>& w)
    {
        // A clear changes contents, so cached readbacks are dropped.
        readbacks_.clear();
        if (w[1] == "rtv" && w.size() >= 7) {
            auto it = resources_.find("rtv " + w[2]);
            float color[4];
            for (int i = 0; i < 4; ++i)
                color[i] = std::strtof(w[3 + size_t(i)].c_str(), nullptr);
            if (it != resources_.end() && it->second->rtv.get()) {
                if (it->second->format.kind == 'f') {
                    context_->ClearRenderTargetView(it->second->rtv.get(), color);
                } else {
                    // Integer targets are cleared with the numbers' bits.
                    float bits[4];
                    for (int i = 0; i < 4; ++i) {
                        // An integer target is cleared with integer bits: 3 in a uint target is
                        // word 3, and -1 in a sint target is 0xffffffff.
                        uint32_t u = it->second->format.kind == 'u' ? uint32_t(color[i]) : uint32_t(int32_t(color[i]));
                        std::memcpy(&bits[i], &u, 4);
                    }
                    context_->ClearRenderTargetView(it->second->rtv.get(), bits);
                }
            }
        } else if (w[1] == "dsv") {
            // Only the unindexed depth resource is cleared, to the depth given by the command's
            // last word.
            auto it = resources_.find("dsv");
            if (it != resources_.end() && it->second->dsv.get())
                context_->ClearDepthStencilView(it->second->dsv.get(), D3D11_CLEAR_DEPTH,
                    std::strtof(w.back().c_str(), nullptr), 0);
        }
    }

    void viewport(const std::string& text)
    {
        std::string t = text;
        std::replace(t.begin(), t.end(), '(', ' ');
        std::replace(t.begin(), t.end(), ')', ' ');
        std::replace(t.begin(), t.end(), ',', ' ');
        std::vector<std::string> w = words(t);
        if (w.size() < 6)
            return;
        // After brackets and commas become spaces, the words are the index, then x, y, width and
        // height. "viewport (2, 0, 0, 32, 32)" grows the list to three, with two zero-size
        // viewports before it. The list is never cleared, so it holds for every later draw in the
        // file.
        size_t i = size_t(std::atoi(w[1].c_str()));
        if (viewports_.size() <= i)
            viewports_.resize(i + 1, D3D11_VIEWPORT{0, 0, 0, 0, 0, 1});
        viewports_[i] = {std::strtof(w[2].c_str(), nullptr), std::strtof(w[3].c_str(), nullptr),
            std::strtof(w[4].c_str(), nullptr), std::strtof(w[5].c_str(), nullptr), 0, 1};
    }

    template <class I, class Create>
    Com<I> make(const Stage& st, Create create, std::string& failure, const char* what)
    {
        Com<I> s;
        // A stage with no code gives an empty holder, so that stage is bound to null. Only the
        // first failure is kept.
        if (st.code.empty())
            return s;
        HRESULT hr = (device_->*create)(st.code.data(), st.code.size(), nullptr, s.out());
        if (FAILED(hr) && failure.empty())
            failure = std::string(what) + " failed (" + hex(uint32_t(hr)) + ")";
        return s;
    }

    // Why a draw cannot run (a stage refused or unrun, a resource the
    // layer lacks), empty when it can.
    std::string missing()
    {
        // A stage that was read but has no code blocks the draw with its own reason. Stages never
        // read are simply unbound.
        for (const char* name : {"vertex", "pixel", "geometry", "hull", "domain"}) {
            auto it = stages_.find(name);
            if (it != stages_.end() && it->second.present && it->second.code.empty())
                return it->second.missing;
        }
        auto ps = stages_.find("pixel");
        if (ps == stages_.end() || !ps->second.present)
            return "no pixel shader";
        // A resource that failed blocks every draw, whether or not the shaders use it.
        for (const auto& [key, r] : resources_)
            if (!r->error.empty())
                return key + ": " + r->error;
        return {};
    }

    const std::vector<uint8_t>& defaultVertexShader(std::string& failure)
    {
        // Compiled once per process and shared by all files. If the compile fails, the code stays
        // empty and the next call tries again.
        static std::vector<uint8_t> code;
        if (code.empty()) {
            static const char source[] = "float4 main(float4 position : position) : sv_position { return position; }\n";
            ID3DBlob* blob = nullptr;
            ID3DBlob* messages = nullptr;
            if (SUCCEEDED(D3DCompile2(source, sizeof source - 1, nullptr, nullptr, nullptr, "main", "vs_4_0", 0, 0, 0,
                    nullptr, 0, &blob, &messages))
                && blob) {
                const auto* b = static_cast<const uint8_t*>(blob->GetBufferPointer());
                code.assign(b, b + blob->GetBufferSize());
            }
            if (blob)
                blob->Release();
            if (messages)
                messages->Release();
        }
        if (code.empty())
            failure = "the runner's own vertex shader did not compile";
        return code;
    }

    void draw(int line, const std::vector<std::string>& w)
    {
        (void)line;
        readbacks_.clear();
        std::string why = missing();
        if (!why.empty()) {
            draw_ = DrawState::Unrun;
            drawNote_ = why;
            return;
        }
        // Defaults give "draw quad": a strip of four vertices.
        D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        UINT count = 4, instances = 1;
        bool quad = w.size() >= 2 && w[1] == "quad";
        // "draw triangle list 3 4": three vertices, four instances.
        if (!quad && w.size() >= 5 && (w[2] == "list" || w[2] == "strip"))
            instances = UINT(std::atoi(w[4].c_str()));
        if (!quad) {
            if (w.size() >= 4 && w[1] == "triangle" && w[2] == "list")
                topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, count = UINT(std::atoi(w[3].c_str()));
            else if (w.size() >= 4 && w[1] == "triangle" && w[2] == "strip")
                topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, count = UINT(std::atoi(w[3].c_str()));
            else if (w.size() >= 4 && w[1] == "point" && w[2] == "list")
                topology = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, count = UINT(std::atoi(w[3].c_str()));
            else if (w.size() >= 7 && w[3] == "point" && w[4] == "patch")
                topology = D3D11_PRIMITIVE_TOPOLOGY(int(D3D11_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST) + std::atoi(w[1].c_str()) - 1),
                count = UINT(std::atoi(w[6].c_str()));
            else {
                draw_ = DrawState::Unrun;
                drawNote_ = "draw form not known to the runner";
                return;
            }
        }
        std::string failure;
        Stage& vsStage = stages_["vertex"];
        // Without a vertex shader section the default shader is used. A section that gave no code
        // has already stopped the draw in `missing()`.
        const std::vector<uint8_t>& vsCode = vsStage.present ? vsStage.code : defaultVertexShader(failure);
        Com<ID3D11VertexShader> vs;
        if (failure.empty() && FAILED(device_->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, vs.out())))
            failure = "CreateVertexShader failed";
        auto ps = make<ID3D11PixelShader>(stages_["pixel"], &ID3D11Device::CreatePixelShader, failure, "CreatePixelShader");
        auto gs = make<ID3D11GeometryShader>(stages_["geometry"], &ID3D11Device::CreateGeometryShader, failure, "CreateGeometryShader");
        auto hs = make<ID3D11HullShader>(stages_["hull"], &ID3D11Device::CreateHullShader, failure, "CreateHullShader");
        auto ds = make<ID3D11DomainShader>(stages_["domain"], &ID3D11Device::CreateDomainShader, failure, "CreateDomainShader");

        // Vertices: the quad's own buffer, else the file's layout and buffers.
        Com<ID3D11InputLayout> layout;
        Com<ID3D11Buffer> quadBuffer;
        std::vector<ID3D11Buffer*> vbs(16, nullptr);
        std::vector<UINT> strides(16, 0), offsets(16, 0);
        if (failure.empty() && quad) {
            // Corner order suits a strip: (-1,-1), (-1,1), (1,-1) and (1,1) cover the whole
            // viewport.
            const float corners[] = {-1, -1, -1, 1, 1, -1, 1, 1};
            D3D11_BUFFER_DESC d{sizeof corners, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
            D3D11_SUBRESOURCE_DATA init{corners, 0, 0};
            device_->CreateBuffer(&d, &init, quadBuffer.out());
            D3D11_INPUT_ELEMENT_DESC e{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
            if (FAILED(device_->CreateInputLayout(&e, 1, vsCode.data(), vsCode.size(), layout.out())))
                failure = "CreateInputLayout of the quad failed";
            vbs[0] = quadBuffer.get();
            strides[0] = 8;
        } else if (failure.empty() && !layout_.empty()) {
            std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
            for (const Element& e : layout_) {
                // Offsets are append-aligned and each slot's stride is the sum of its elements, so
                // elements in a slot are packed tightly in order.
                elements.push_back({e.name.c_str(), e.index, e.format.dxgi, e.slot, D3D11_APPEND_ALIGNED_ELEMENT,
                    D3D11_INPUT_PER_VERTEX_DATA, 0});
                if (e.slot < 16)
                    strides[e.slot] += e.format.bytes();
            }
            if (FAILED(device_->CreateInputLayout(elements.data(), UINT(elements.size()), vsCode.data(), vsCode.size(), layout.out())))
                failure = "CreateInputLayout failed";
            for (const auto& [key, r] : resources_)
                if (r->kind == "vb" && r->slot < 16)
                    vbs[r->slot] = static_cast<ID3D11Buffer*>(r->resource.get());
        }
        if (!failure.empty()) {
            draw_ = DrawState::Failed;
            drawNote_ = failure;
            return;
        }
        // Clearing first drops everything the previous draw bound, including viewports. This draw
        // is then made only with what this method binds.
        context_->ClearState();
        context_->IASetInputLayout(layout.get());
        context_->IASetVertexBuffers(0, 16, vbs.data(), strides.data(), offsets.data());
        context_->IASetPrimitiveTopology(topology);
        context_->VSSetShader(vs.get(), nullptr, 0);
        context_->PSSetShader(ps.get(), nullptr, 0);
        context_->GSSetShader(gs.get(), nullptr, 0);
        context_->HSSetShader(hs.get(), nullptr, 0);
        context_->DSSetShader(ds.get(), nullptr, 0);
        bindInputs();
        Com<ID3D11DepthStencilState> depthState;
        bindOutputs(depthState);
        // Both faces are drawn: the suite's triangles face either way.
        D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
        Com<ID3D11RasterizerState> rasterizer;
        device_->CreateRasterizerState(&rd, rasterizer.out());
        context_->RSSetState(rasterizer.get());
        if (instances > 1)
            context_->DrawInstanced(count, instances, 0, 0);
        else
            context_->Draw(count, 0);
        // Probes after this read the result; the draw state persists until the next draw or
        // compute command.
        draw_ = DrawState::Done;
        drawNote_.clear();
    }

    void bindInputs()
    {
        Com<ID3D11Buffer> constants;
        if (!uniforms_.empty()) {
            std::vector<uint32_t> data = uniforms_;
            // Constant buffers must be a multiple of 16 bytes, so 5 words are padded to 8.
            data.resize((data.size() + 3) / 4 * 4, 0);
            D3D11_BUFFER_DESC d{UINT(data.size() * 4), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
            D3D11_SUBRESOURCE_DATA init{data.data(), 0, 0};
            device_->CreateBuffer(&d, &init, constants.out());
        }
        // One buffer goes to slot 0 of every stage. With no uniforms it is null, which unbinds the
        // slot.
        ID3D11Buffer* cb[] = {constants.get()};
        context_->VSSetConstantBuffers(0, 1, cb);
        context_->PSSetConstantBuffers(0, 1, cb);
        context_->GSSetConstantBuffers(0, 1, cb);
        context_->HSSetConstantBuffers(0, 1, cb);
        context_->DSSetConstantBuffers(0, 1, cb);
        // Each texture view is bound at its slot in every stage, whichever stage reads it.
        for (const auto& [key, r] : resources_) {
            if (r->kind != "srv" || !r->srv.get())
                continue;
            ID3D11ShaderResourceView* v[] = {r->srv.get()};
            context_->VSSetShaderResources(r->slot, 1, v);
            context_->PSSetShaderResources(r->slot, 1, v);
            context_->GSSetShaderResources(r->slot, 1, v);
            context_->HSSetShaderResources(r->slot, 1, v);
            context_->DSSetShaderResources(r->slot, 1, v);
        }
        for (const auto& [slot, s] : samplers_) {
            ID3D11SamplerState* v[] = {s.get()};
            context_->VSSetSamplers(slot, 1, v);
            context_->PSSetSamplers(slot, 1, v);
            context_->GSSetSamplers(slot, 1, v);
            context_->HSSetSamplers(slot, 1, v);
            context_->DSSetSamplers(slot, 1, v);
        }
        // The buffer stays bound after `constants` is released.
    }

    void bindOutputs(Com<ID3D11DepthStencilState>& depthState)
    {
        ID3D11RenderTargetView* rtvs[8] = {};
        UINT targets = 0;
        Resource* first = nullptr;
        ID3D11UnorderedAccessView* uavs[8] = {};
        UINT uavLow = 8, uavHigh = 0;
        ID3D11DepthStencilView* dsv = nullptr;
        // Targets run up to the highest slot plus one. Slot 0 becomes `first` when present,
        // otherwise the first render target in key order.
        for (const auto& [key, r] : resources_) {
            if (r->kind == "rtv" && r->rtv.get() && r->slot < 8) {
                rtvs[r->slot] = r->rtv.get();
                targets = std::max(targets, r->slot + 1);
                if (!first || r->slot == 0)
                    first = r.get();
            } else if (r->kind == "uav" && r->uav.get() && r->slot < 8) {
                uavs[r->slot] = r->uav.get();
                uavLow = std::min(uavLow, r->slot);
                uavHigh = std::max(uavHigh, r->slot + 1);
            } else if (r->kind == "dsv" && r->dsv.get()) {
                dsv = r->dsv.get();
            }
        }
        if (uavHigh > 0) {
            // Unordered access views share output slots with render targets, so targets stop at
            // the lowest view slot. An rtv at slot 0 and a uav at slot 1 give one target and one
            // view from slot 1.
            targets = std::min(targets, uavLow);
            UINT counts[8];
            // A count of -1 leaves each view's hidden counter as it is.
            std::fill(counts, counts + 8, UINT(-1));
            context_->OMSetRenderTargetsAndUnorderedAccessViews(targets, rtvs, dsv, uavLow, uavHigh - uavLow,
                uavs + uavLow, counts);
        } else {
            context_->OMSetRenderTargets(targets, rtvs, dsv);
        }
        if (dsv) {
            D3D11_DEPTH_STENCIL_DESC d{};
            d.DepthEnable = 1;
            d.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
            // The depth function comes from the test's depth command, ALWAYS until one is given,
            // and carries over to later test sections.
            d.DepthFunc = depth_;
            device_->CreateDepthStencilState(&d, depthState.out());
            context_->OMSetDepthStencilState(depthState.get(), 0);
        }
        if (!viewports_.empty()) {
            context_->RSSetViewports(UINT(viewports_.size()), viewports_.data());
        } else {
            // Without viewport commands the whole first target is the viewport, or 640 by 480 when
            // no target exists.
            D3D11_VIEWPORT vp{0, 0, first ? float(first->width) : 640.0f, first ? float(first->height) : 480.0f, 0, 1};
            context_->RSSetViewports(1, &vp);
        }
    }

    // probe [rtv N | uav N | dsv] (coordinates) TYPE(values) [ulps]
    void probe(int line, const std::string& text)
    {
        // Verdicts take precedence in this order: an unrun segment, a skipped command, an unrun
        // draw, then a failed draw. A probe before any draw reads the resource as it stands.
        if (!unrun_.empty()) {
            result(line, "unrun", unrun_);
            return;
        }
        if (!taint_.empty()) {
            result(line, "unrun", taint_);
            return;
        }
        if (draw_ == DrawState::Unrun) {
            result(line, "unrun", drawNote_);
            return;
        }
        if (draw_ == DrawState::Failed) {
            result(line, namedQuirk(name_, line) ? "quirk" : "probe-wrong", "draw failed: " + drawNote_);
            return;
        }
        size_t open = text.find('(');
        size_t close = open == std::string::npos ? open : text.find(')', open);
        if (close == std::string::npos) {
            result(line, "unrun", "probe not understood");
            return;
        }
        // The words between "probe" and the bracket name the resource: "probe uav 1 (…)" reads
        // "uav 1", "probe dsv (…)" reads "dsv", and nothing reads "rtv 0".
        std::vector<std::string> target = words(text.substr(5, open - 5));
        std::string key = "rtv 0";
        if (target.size() >= 2)
            key = target[0] + " " + target[1];
        else if (target.size() == 1)
            key = target[0];
        std::string coords = text.substr(open + 1, close - open - 1);
        std::replace(coords.begin(), coords.end(), ',', ' ');
        std::vector<int> c;
        for (const std::string& v : words(coords))
            c.push_back(std::atoi(v.c_str()));
        // After the coordinates comes "TYPE(values)", then an optional tolerance after any
        // semicolons. "rgba(1, 0, 0, 1) 4" gives type rgba and 4 ulps; no tolerance means 0.
        std::string rest = trimmed(text.substr(close + 1));
        size_t vopen = rest.find('('), vclose = rest.find(')');
        if (vopen == std::string::npos || vclose == std::string::npos) {
            result(line, "unrun", "probe not understood");
            return;
        }
        std::string type = trimmed(rest.substr(0, vopen));
        std::string values = rest.substr(vopen + 1, vclose - vopen - 1);
        std::replace(values.begin(), values.end(), ',', ' ');
        std::vector<std::string> expected = words(values);
        std::string after = trimmed(rest.substr(vclose + 1));
        while (!after.empty() && (after[0] == ';'))
            after.erase(0, 1);
        int64_t ulps = after.empty() ? 0 : std::atoll(after.c_str());

        auto it = resources_.find(key);
        if (it == resources_.end() || !it->second->resource.get()) {
            result(line, "unrun", "probe of " + key + ", which the runner has not made"
                    + (it != resources_.end() ? ": " + it->second->error : ""));
            return;
        }
        Resource& r = *it->second;
        if (r.kind == "dsv") {
            result(line, "unrun", "depth is not read back (the layer reads back colour texels only)");
            return;
        }
        // A third coordinate selects the array layer; only mip level 0 is read.
        const std::vector<uint8_t>& bytes = readback(r, c.size() == 3 ? UINT(c[2]) : 0);
        // The element or rectangle probed.
        int x0 = c.empty() ? 0 : c[0], y0 = c.size() >= 2 && !r.buffer() ? c[1] : 0, w = 1, h = 1;
        if (c.size() == 4) // (left, top, right, bottom), the right and bottom edges outside
            w = c[2] - c[0], h = c[3] - c[1];
        if (r.buffer() && c.size() >= 2)
            x0 = c[0]; // (x, y) of a buffer: its row is 0
        const UINT texel = r.buffer() ? r.elementBytes() : r.format.bytes();
        const UINT rowTexels = r.buffer() ? r.width : r.width;
        // A probe that reaches past the resource checks nothing there: it is
        // not run, rather than counted right for the part that was read.
        if (x0 < 0 || y0 < 0 || w < 1 || h < 1 || x0 + w > int(rowTexels) || y0 + h > int(std::max(1u, r.height))) {
            result(line, "unrun", "probe outside " + key + " (" + std::to_string(rowTexels) + " x "
                    + std::to_string(std::max(1u, r.height)) + " elements)");
            return;
        }
        std::string detail;
        bool ok = true;
        for (int y = y0; y < y0 + h && ok; ++y)
            for (int x = x0; x < x0 + w && ok; ++x) {
                // The readback is indexed as rows of `width` texels: x 3 and y 2 in a 4-wide
                // four-float texture give (2*4 + 3)*16 = 176 bytes.
                size_t offset = (size_t(y) * rowTexels + size_t(x)) * texel;
                // Checking stops at the first mismatch, and the detail is prefixed with its
                // position.
                ok = probeValuesMatch(bytes, offset, type, expected, ulps, detail);
                if (!ok)
                    detail = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " + detail;
            }
        if (ok)
            result(line, "probe-right", "");
        else
            result(line, namedQuirk(name_, line) ? "quirk" : "probe-wrong", detail);
    }

    const std::vector<uint8_t>& readback(Resource& r, UINT layer)
    {
        // The cache is keyed by resource and layer, so several probes of one result read the
        // device once.
        auto key = std::make_pair(&r, layer);
        auto it = readbacks_.find(key);
        if (it != readbacks_.end())
            return it->second;
        std::vector<uint8_t> bytes = r.buffer() ? d3d11gl::readBuffer(context_, r.resource.get())
                                                : d3d11gl::readTexture(context_, r.resource.get(), 0, layer);
        return readbacks_[key] = std::move(bytes);
    }

    struct Element {
        UINT slot = 0;
        Format format;
        std::string name;
        UINT index = 0;
    };
    // None means no draw has happened yet; probes then fall through to reading the resource.
    enum class DrawState { None, Done, Unrun, Failed };

    std::string name_;
    int fd_;
    ID3D11Device* device_;
    ID3D11DeviceContext* context_;
    // 50 holds until a require section sets the model.
    int model_ = 50;
    UINT flags_ = 0;
    // Empty while the segment runs; the text becomes the detail of each unrun verdict.
    std::string unrun_; // why the current [require] segment does not run
    std::string taint_; // a command of this [test] that the runner does not perform
    std::map<std::string, Stage> stages_;
    std::map<std::string, std::unique_ptr<Resource>> resources_;
    std::map<UINT, Com<ID3D11SamplerState>> samplers_;
    std::vector<Element> layout_;
    std::vector<uint32_t> uniforms_;
    std::vector<D3D11_VIEWPORT> viewports_;
    D3D11_COMPARISON_FUNC depth_ = D3D11_COMPARISON_ALWAYS;
    DrawState draw_ = DrawState::None;
    std::string drawNote_;
    // The map is emptied by draws, clears and resource sections.
    std::map<std::pair<Resource*, UINT>, std::vector<uint8_t>> readbacks_;
};

} // namespace

void runSuiteFile(const std::string& path, const std::string& name, int fd)
{
    auto sections = readSuiteFile(path);
    if (!sections) {
        std::string l = name + ":0 unrun cannot read the file\n";
        (void)!::write(fd, l.data(), l.size());
        return;
    }
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    D3D_FEATURE_LEVEL level{};
    // Only feature level 11_0 is requested, on the hardware driver type.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION, &device, &level, &context);
    if (!device || !context) {
        std::string l = name + ":0 unrun no OpenGL 4.5 device (EGL surfaceless)\n";
        (void)!::write(fd, l.data(), l.size());
        return;
    }
    {
        // The inner scope destroys the run, and with it every held device object, before the
        // context and device are released.
        SuiteRun run(name, fd, device, context);
        run.run(*sections);
    }
    // Unbinding everything first leaves the context holding none of the run's objects when it is
    // released.
    context->ClearState();
    context->Release();
    device->Release();
}

} // namespace hlslsuite
