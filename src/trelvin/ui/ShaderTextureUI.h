#pragma once
// The workspace's "Textures/Samples" window: the texture and sampler bindings
// of the selected scene object's shader. Each texture row shows the binding's
// name and expected type, a preview that doubles as a file picker, the load
// state or error and the file path; each sampler gets its filter, wrap,
// anisotropy and level-of-detail widgets. Edits go to the object's
// controller. Shown while the workspace's textures-window flag is set; one
// per workspace, built with the workspace's other windows.
//
// Main thread only.

#include "vandril/app/FileDialog.h"
#include "vandril/app/UI.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/render/GpuEnums.h"
#include "vandril/render/GraphicsApi.h"
#include "vandril/render/StateDescs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class SceneObjectController;
class Settings;
class Workspace;
struct TextureEntry;

// The shader-language name of a texture kind: "Texture2D" under Direct3D 11,
// "sampler2D" under OpenGL; empty for TextureType::None, values above 7 and
// any other API.
const char* shaderTextureTypeName(TextureType type, GraphicsApi api);

// The label (with its "##Preview" id) a texture row shows in place of the
// image preview for a texture the preview cannot draw: every kind but 2D
// (and None), whose two-dimensional view would be a black square.
const char* texturePreviewLabel(TextureType type);

// What a texture row shows for a failed load's code; "Unknown error" for
// UnknownError, None and any value outside the codes.
std::string_view textureLoadErrorText(ImageLoader::Error error);

// The names the sampler combos list, indexed by the stored value.
inline constexpr std::array<const char*, 6> kMinFilterNames{
    "Nearest", "Linear", "Nearest, Mip Nearest", "Linear, Mip Nearest", "Nearest, Mip Linear", "Linear, Mip Linear"};
inline constexpr std::array<const char*, 2> kMagFilterNames{"Nearest", "Linear"};
inline constexpr std::array<const char*, 2> kWrapModeNames{"Clamp", "Wrap"};

// The sampler widgets over a copy of `desc`: the edited description when a
// combo picked another value, the anisotropy field was edited (the value is
// kept within 0 to 16) or a level-of-detail drag changed; nothing otherwise.
std::optional<SamplerDesc> drawSamplerEditor(const SamplerDesc& desc);

class ShaderTextureUI final : public UI {
public:
    static constexpr float kWidth = 200.0f;
    static constexpr uint32_t kDefaultPreviewSize = 128;
    static constexpr uint32_t kMinPreviewSize = 16;
    static constexpr uint32_t kMaxPreviewSize = 512;
    // U+F302 (an icon of the interface font), two blanks, then the window's name and id.
    static constexpr const char* kTitle = "\xef\x8c\x82  Textures/Samples##Window";

    // Makes the open dialog with the image filters and reads the preview
    // size from the application's settings ("ui"/"texturePreviewSize").
    explicit ShaderTextureUI(Workspace& owner);
    ~ShaderTextureUI() override;

    void open() override {}
    void draw() override;

    // The lists of the Direct3D 11 form: a "Textures" and a "Samplers" header.
    void drawSeparateLists(SceneObjectController& controller);
    // The OpenGL form: each texture row followed by the sampler at its position.
    void drawCombinedList(SceneObjectController& controller);
    // One texture row; the newly chosen file, nothing when none was chosen.
    std::optional<std::wstring> drawTexture(GraphicsApi api, const TextureEntry& binding, std::string& pathText);

    // The preview size a stored settings value gives: an unsigned integer as
    // it is, anything else (or nothing) the default.
    static uint32_t previewSizeFrom(Settings* store);

    // Not owned; outlives the window.
    Workspace* workspace;
    // Shared by every preview button and path field of the window.
    std::unique_ptr<FileDialog> fileDialog;
    // Edge length of the previews and spinners in pixels.
    uint32_t texturePreviewSize = kDefaultPreviewSize;

private:
    void drawPreviewSize();
};
