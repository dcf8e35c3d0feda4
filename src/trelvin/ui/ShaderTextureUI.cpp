#include "trelvin/ui/ShaderTextureUI.h"

#include "trelvin/ui/FiniteInput.h"
#include "vandril/core/PathText.h"
#include "trelvin/workspace/Workspace.h"
#include "vandril/app/Application.h"
#include "vandril/app/DefaultUiCallbacks.h"
#include "vandril/app/ImguiManager.h"
#include "vandril/app/ImguiScoped.h"
#include "vandril/app/ImguiWidgets.h"
#include "vandril/app/PathField.h"
#include "vandril/core/Settings.h"
#include "vandril/render/TextureLoader.h"

#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

namespace {

const ImVec4 kErrorColor(1.0f, 0.2f, 0.2f, 1.0f);
constexpr const char* kSettingsSection = "ui";
constexpr const char* kPreviewSizeKey = "texturePreviewSize";

constexpr std::array<const char*, 8> kDirect3D11TypeNames{
    "", "Texture1D", "Texture1DArray", "Texture2D", "Texture2DArray", "TextureCube", "TextureCubeArray", "Texture3D"};
// "sampler1DAarray" is the name users of this window know.
constexpr std::array<const char*, 8> kOpenGLTypeNames{
    "", "sampler1D", "sampler1DAarray", "sampler2D", "sampler2DArray", "samplerCube", "samplerCubeArray", "sampler3D"};

// Indexed by ImageLoader::Error; the spellings are the ones users have seen.
constexpr std::array<std::string_view, 12> kLoadErrorTexts{
    "Unknown error",
    "File not found",
    "Failed to open file",
    "Failed to read file",
    "Texture signature not recognized",
    "Coud not read texture header",
    "Not enough data in texture file for specified size",
    "Invalid data in image",
    "Texture dimensions exceed graphics api limits",
    "Unkown texture format",
    "Unsupported image format feature",
    "Unknown error",
};
static_assert(kLoadErrorTexts.size() == size_t(ImageLoader::Error::UnknownError) + 1, "one text per error code");

// A combo over `names` for the enumeration value `value`. A stored value
// beyond the list (a hand-edited workspace) previews an empty text and
// selects nothing; picking a name stores its index.
template <typename Enum, size_t N>
void nameCombo(const char* label, Enum& value, const std::array<const char*, N>& names) {
    const size_t current = size_t(value);
    const char* preview = current < N ? names[current] : "";
    if (!ImGui::BeginCombo(label, preview)) {
        return;
    }
    for (size_t i = 0; i < N; ++i) {
        const bool selected = i == current;
        if (ImGui::Selectable(names[i], selected)) {
            value = Enum(i);
        }
        if (selected) {
            ImGui::SetItemDefaultFocus();
        }
    }
    ImGui::EndCombo();
}

// The image filters of the open dialog: one group per reader kind, in the
// registry's order, each group's extensions joined with ";".
std::vector<std::string> imageFilterGroups() {
    std::vector<std::string> groups;
    for (const std::span<const std::string> extensions : ImageLoader::supportedExtensions()) {
        std::string group;
        for (const std::string& extension : extensions) {
            if (!group.empty()) {
                group += ';';
            }
            group += extension;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

void plainText(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// "Error:" in red, then the text and, when given, the reason below it, wrapped.
void errorLine(std::string_view text, std::string_view reason = {}) {
    ImGui::TextColored(kErrorColor, "Error:");
    ImGui::PushTextWrapPos(0.0f);
    plainText(text);
    if (!reason.empty()) {
        plainText(reason);
    }
    ImGui::PopTextWrapPos();
}

// What the reader or the kernel said beside the code (the limit that was
// exceeded, the format the device refused), unless it only repeats the code.
std::string_view loadErrorReason(const TextureLoader::Error& error) {
    if (error.message == imageLoaderErrorText(error.code) || error.message == textureLoadErrorText(error.code)) {
        return {};
    }
    return error.message;
}

// The manager's shared path-field settings, or the defaults the manager
// installs while the window is not registered.
ImGui::PathFieldConfig pathFieldConfigOf(const UI& window) {
    return pathFieldConfigOf(window.manager.load());
}

} // namespace

const char* shaderTextureTypeName(TextureType type, GraphicsApi api) {
    const size_t index = size_t(type);
    if (index >= kDirect3D11TypeNames.size()) {
        return "";
    }
    switch (api) {
    case GraphicsApi::Direct3D11: return kDirect3D11TypeNames[index];
    case GraphicsApi::OpenGL: return kOpenGLTypeNames[index];
    }
    return "";
}

std::string_view textureLoadErrorText(ImageLoader::Error error) {
    const size_t index = size_t(error);
    return index < kLoadErrorTexts.size() ? kLoadErrorTexts[index] : kLoadErrorTexts.back();
}

std::optional<SamplerDesc> drawSamplerEditor(const SamplerDesc& desc) {
    SamplerDesc edited = desc;
    nameCombo("Min Filter", edited.minFilter, kMinFilterNames);
    nameCombo("Mag Filter", edited.magFilter, kMagFilterNames);
    nameCombo("U", edited.wrapU, kWrapModeNames);
    nameCombo("V", edited.wrapV, kWrapModeNames);
    nameCombo("W", edited.wrapW, kWrapModeNames);

    int32_t anisotropy = edited.maxAnisotropy;
    const int32_t step = 1;
    const bool anisotropyEdited =
        ImGui::InputScalar("Max Anisotropy", ImGuiDataType_S32, &anisotropy, &step, &step, "%d");
    edited.maxAnisotropy = uint8_t(std::clamp(anisotropy, 0, 16));

    const bool minLodChanged =
        ImGui::DragScalar("Min LOD", ImGuiDataType_Float, &edited.minLod, 1.0f, nullptr, nullptr, "%.3f", 1.0f);
    const bool maxLodChanged =
        ImGui::DragScalar("Max LOD", ImGuiDataType_Float, &edited.maxLod, 1.0f, nullptr, nullptr, "%.3f", 1.0f);
    edited.minLod = finiteEdit(edited.minLod, desc.minLod);
    edited.maxLod = finiteEdit(edited.maxLod, desc.maxLod);

    const bool comboChanged = edited.minFilter != desc.minFilter || edited.magFilter != desc.magFilter ||
                              edited.wrapU != desc.wrapU || edited.wrapV != desc.wrapV || edited.wrapW != desc.wrapW;
    if (comboChanged || anisotropyEdited || minLodChanged || maxLodChanged) {
        return edited;
    }
    return std::nullopt;
}

ShaderTextureUI::ShaderTextureUI(Workspace& owner)
    : workspace(&owner), fileDialog(std::make_unique<FileDialog>()),
      texturePreviewSize(previewSizeFrom(Application::instance()->settings.get())) {
    const std::vector<std::string> groups = imageFilterGroups();
    fileDialog->setFilters(std::span<const std::string>(groups), true);
}

ShaderTextureUI::~ShaderTextureUI() { close(); }

uint32_t ShaderTextureUI::previewSizeFrom(Settings* store) {
    if (store == nullptr) {
        return kDefaultPreviewSize;
    }
    std::lock_guard lock(store->mutex());
    const auto value = store->find(kSettingsSection, kPreviewSizeKey);
    if (value && (*value)->is_number_unsigned()) {
        return (*value)->get<uint32_t>();
    }
    return kDefaultPreviewSize;
}

void ShaderTextureUI::draw() {
    Workspace& owner = *workspace;
    if (!owner.texturesWindowOpen) {
        return;
    }
    // Below the main menu bar, the upper half of a column at the right edge.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float menuBarHeight = 2.0f * style.FramePadding.y + ImGui::GetFontSize();
    const Window* window = Application::instance()->window.get();
    const ImVec2 display = window != nullptr ? ImVec2(float(window->size.x), float(window->size.y))
                                             : ImGui::GetIO().DisplaySize;
    const ImGuiCond condition = owner.resetLayout ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    ImGui::SetNextWindowPos(ImVec2(display.x - kWidth, menuBarHeight), condition, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(kWidth, (display.y - menuBarHeight) / 2.0f), condition);

    SceneObjectController* controller = owner.selectedController;
    ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar;
    if (controller != nullptr && (controller->texturesChanged || controller->samplersChanged)) {
        flags |= ImGuiWindowFlags_UnsavedDocument;
    }
    bool open = owner.texturesWindowOpen;
    if (ImGui::Begin(kTitle, &open, flags)) {
        drawPreviewSize();
        if (controller != nullptr) {
            switch (Application::instance()->graphicsApi) {
            case GraphicsApi::Direct3D11: drawSeparateLists(*controller); break;
            case GraphicsApi::OpenGL: drawCombinedList(*controller); break;
            }
        }
    }
    ImGui::End();
    owner.setTexturesWindowOpen(open);
}

void ShaderTextureUI::drawPreviewSize() {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::ScopedItemWidth width(2.0f * ImGui::CalcTextSize("000").x + 2.0f * style.FramePadding.x);
    const uint32_t min = kMinPreviewSize;
    const uint32_t max = kMaxPreviewSize;
    if (!ImGui::DragScalar("Preview Size", ImGuiDataType_U32, &texturePreviewSize, 1.0f, &min, &max, "%u", 1.0f)) {
        return;
    }
    if (Settings* store = Application::instance()->settings.get()) {
        std::lock_guard lock(store->mutex());
        store->root()[kSettingsSection][kPreviewSizeKey] = texturePreviewSize;
        store->markDirty();
    }
}

void ShaderTextureUI::drawSeparateLists(SceneObjectController& controller) {
    SceneObject& object = controller.sceneObject;
    if (!object.textures.empty() && ImGui::CollapsingHeader("Textures", ImGuiTreeNodeFlags_DefaultOpen)) {
        for (size_t i = 0; i < object.textures.size(); ++i) {
            ImGui::ScopedID scope{int(i)};
            const TextureEntry& binding = object.textures[i];
            // The reference is valid until the controller's next insertion:
            // it is used only for this row.
            std::optional<std::wstring> chosen =
                drawTexture(GraphicsApi::Direct3D11, binding, controller.texturePath(binding.key));
            if (chosen) {
                const Shader::TextureKey key = binding.key;
                controller.setTexturePath(key, std::move(*chosen));
            }
        }
    }
    if (!object.samplers.empty() && ImGui::CollapsingHeader("Samplers", ImGuiTreeNodeFlags_DefaultOpen)) {
        for (size_t i = 0; i < object.samplers.size(); ++i) {
            ImGui::ScopedID scope{int(i)};
            plainText(object.samplers[i].key.name.characters());
            std::optional<SamplerDesc> edited = drawSamplerEditor(object.samplers[i].desc);
            if (i + 1 < object.samplers.size()) {
                ImGui::Separator();
            }
            if (edited) {
                controller.setSamplerDesc(uint32_t(i), *edited);
            }
        }
    }
}

void ShaderTextureUI::drawCombinedList(SceneObjectController& controller) {
    SceneObject& object = controller.sceneObject;
    if (object.textures.empty()) {
        return;
    }
    ImGui::Separator();
    for (size_t i = 0; i < object.textures.size(); ++i) {
        ImGui::ScopedID scope{int(i)};
        const TextureEntry& binding = object.textures[i];
        std::optional<std::wstring> chosen =
            drawTexture(GraphicsApi::OpenGL, binding, controller.texturePath(binding.key));
        // Texture i pairs with sampler i; a texture past the sampler list has no editor.
        std::optional<SamplerDesc> edited;
        if (i < object.samplers.size()) {
            edited = drawSamplerEditor(object.samplers[i].desc);
        }
        if (chosen) {
            const Shader::TextureKey key = binding.key;
            controller.setTexturePath(key, std::move(*chosen));
        }
        if (edited) {
            controller.setSamplerDesc(uint32_t(i), *edited);
        }
    }
}

const char* texturePreviewLabel(TextureType type) {
    switch (type) {
    case TextureType::Texture1D: return "1D texture##Preview";
    case TextureType::Texture1DArray: return "1D texture array##Preview";
    case TextureType::Texture2DArray: return "2D texture array##Preview";
    case TextureType::TextureCube: return "Cube map##Preview";
    case TextureType::TextureCubeArray: return "Cube map array##Preview";
    case TextureType::Texture3D: return "3D texture##Preview";
    default: return nullptr;
    }
}

std::optional<std::wstring> ShaderTextureUI::drawTexture(GraphicsApi api, const TextureEntry& binding,
                                                         std::string& pathText) {
    plainText(binding.key.name.characters());
    ImGui::SameLine();
    ImGui::Text("(%s)", shaderTextureTypeName(binding.type, api));

    std::optional<std::wstring> result;
    if (binding.texture) {
        const std::shared_ptr<TextureLoader>& loader = binding.texture->loader();
        const float size = float(texturePreviewSize);
        if (loader && isBusy(loader->state())) {
            ImGui::Spinner("##ImageLoadingSpinner", size / 2.0f, 9.0f);
        } else if (loader && loader->state() == LoaderState::Failed) {
            const std::optional<TextureLoader::Error> error = loader->error();
            if (error) {
                errorLine(textureLoadErrorText(error->code), loadErrorReason(*error));
            } else {
                errorLine(textureLoadErrorText(ImageLoader::Error::UnknownError));
            }
        } else {
            const std::shared_ptr<Texture> texture = binding.texture->get();
            // The preview draws through a two-dimensional view: a texture of
            // another kind would show as a black square, so it gets a label
            // saying what it is, which picks a file as the preview does.
            const char* label = texture && texture->isValid() ? texturePreviewLabel(texture->type) : nullptr;
            const bool clicked =
                label != nullptr
                    ? ImGui::Button(label, ImVec2(size, size))
                    : ImGui::TextureImageButton(texture, ImVec2(size, size), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                                                ImVec4(0.0f, 0.0f, 0.0f, 0.0f), ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
            if (clicked) {
                FileDialog::Result picked = fileDialog->open(binding.path);
                if (picked.status == FileDialog::kChosen) {
                    result = std::move(picked.path);
                }
            }
            // The default texture that stands in while no file is loaded
            // (made from memory, without a loader) is of no particular kind.
            if (loader && texture && texture->isValid() && texture->type != binding.type) {
                const std::string mismatch = std::string("Expected ") + shaderTextureTypeName(binding.type, api) +
                                             " but loaded texture is a " + shaderTextureTypeName(texture->type, api);
                errorLine(mismatch);
            }
        }
    }

    const ImGui::PathFieldConfig config = pathFieldConfigOf(*this);
    if (result) {
        // The field shows the file just chosen; a browse there too is ignored.
        std::wstring chosen = *result;
        ImGui::PathField("##TextureFileInput", chosen, pathText, &fileDialog, config);
    } else {
        std::wstring current = binding.path;
        if (ImGui::PathField("##TextureFileInput", current, pathText, &fileDialog, config)) {
            result = std::move(current);
        }
    }
    return result;
}
