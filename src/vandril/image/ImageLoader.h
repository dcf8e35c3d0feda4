#pragma once
// The base of the image file readers and the registry that picks one for a
// file: extension groups, signature probing in a fixed order, and one load
// into CPU textures. A reader object serves one file; loadFile may run on any
// thread, each call owning its own stream and reader.

#include "hostimg/TextureParams.h"
#include "hostimg/UniqueTexture.h"
#include "pixtype/FormatInfo.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The reader kinds. The value indexes the extension groups and is the order
// of signature probing; 8 is not used.
enum class ImageFileType : uint32_t {
    Bmp = 0,
    Dds = 1,
    OpenExr = 2,
    Jpeg = 3,
    Ktx = 4,
    Png = 5,
    Tiff = 6,
    Targa = 7,
    Unknown = 9,
};

inline constexpr uint32_t kImageFileTypeCount = 8; // kinds 0-7

// Bit of the load flags: decode to four channels (PNG, JPEG and BMP readers).
inline constexpr uint32_t kLoadFlagFourChannels = 0x1;

class ImageLoader {
public:
    // Asked with a decoded texture's format, its dimension and 1 when it has
    // more than one array layer; answers the format the caller wants it in,
    // 0 for "as read". An empty function expresses no preference.
    using FormatSelector = std::function<pixtype::Format(pixtype::Format, hostimg::TextureDimension, unsigned int)>;
    // Told, on the reading thread, the params of each texture a reader
    // appends, before its texels are decoded: a caller may get ready for a
    // texture of that size while the file is read.
    using TextureSizedCallback = std::function<void(const hostimg::TextureParams&)>;

    enum class Status : uint32_t { None = 0, Loaded = 1, Failed = 2 };

    enum class Error : uint32_t {
        None = 0,
        FileNotFound = 1,
        FailedToOpenFile = 2,
        FailedToReadFile = 3,
        SignatureNotRecognized = 4,
        CouldNotReadHeader = 5,
        NotEnoughData = 6,
        InvalidData = 7,
        DimensionsExceedLimits = 8,
        UnknownFormat = 9,
        UnsupportedFeature = 10,
        UnknownError = 11,
    };

    struct LoadedTexture {
        hostimg::UniqueTexture texture; // may be empty when it could not be created
        // The format the file stored the texels in when the texture was
        // converted on the way into the list; 0 otherwise.
        pixtype::Format sourceFormat = pixtype::Format::UNDEFINED;
    };

    std::wstring path;
    std::vector<LoadedTexture> textures;
    FormatSelector formatSelector;
    TextureSizedCallback textureSized;
    Status status = Status::None;
    Error error = Error::None;
    std::string message; // beside error; some failures leave it empty

    ImageLoader() = default;
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;
    virtual ~ImageLoader() = default;

    virtual ImageFileType type() const = 0;
    // Reads the format's signature at the stream's position and leaves the
    // stream after it; load continues from there.
    virtual bool canLoad(std::istream& stream) = 0;
    // Decodes the file into `textures`; failures go to status, error and message.
    virtual void load(std::istream& stream, uint32_t flags) = 0;

    // The eight extension groups indexed by kind 0-7, lower-case, without a
    // dot. Built once; valid for the program's life.
    static std::span<const std::span<const std::string>> supportedExtensions();

    // The kind of an extension, with or without its dot, in any case;
    // Unknown when nothing matches.
    static ImageFileType typeFromExtension(std::string_view extension);

    // Opens `path`, picks the reader by extension and signature (else by
    // probing every kind in order), loads, and applies `selector` to the
    // decoded textures. Returns the reader that accepted the file, also when
    // its load failed (see status); only FileNotFound, FailedToOpenFile (also
    // for a path that is not a regular file: a directory, FIFO or device) and
    // UnknownFormat come back without one. `textureSized` goes to the reader.
    // Throws nothing.
    static std::expected<std::unique_ptr<ImageLoader>, Error> loadFile(const std::filesystem::path& path,
                                                                        FormatSelector selector, uint32_t flags,
                                                                        TextureSizedCallback textureSized = {});

    // Whether the texture viewer shows the textures of this load: one that
    // did not fail, or a partial read, which failed with missing or invalid
    // data (6, 7) after it made a texture that is not empty. Any other
    // failure shows its message only.
    bool hasShownResult() const;

    // Appends an entry with sourceFormat 0, tells textureSized of a texture
    // that is not empty, and returns the entry; the reference is valid until
    // the next call.
    LoadedTexture& addTexture(hostimg::UniqueTexture&& texture);

protected:
    // Sets status Failed with the code and message.
    void fail(Error code, std::string text);
    // Whether `params` are within the readers' limits (checkImageParams);
    // when not, fails with the check's code and message.
    bool withinLimits(const hostimg::TextureParams& params);
    // As above, then within the texel byte limit too (checkImageSize), whose
    // byte count goes into `dataSize`.
    bool withinLimits(const hostimg::TextureParams& params, uint64_t& dataSize);
};

// Either the reader that took the file (owning its textures) or the registry's error.
using ImageLoadResult = std::expected<std::unique_ptr<ImageLoader>, ImageLoader::Error>;

// A short English description of each code, for callers that show a code
// without a reader message.
std::string_view imageLoaderErrorText(ImageLoader::Error error);

// A new reader of that kind in its initial state; null outside 0-7 and for
// kinds whose reader is not part of this build.
std::unique_ptr<ImageLoader> createImageLoader(ImageFileType type);
