#include "vandril/image/BmpLoader.h"
#include "vandril/image/DdsLoader.h"
#include "vandril/image/ExrLoader.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/image/JpegLoader.h"
#include "vandril/image/KtxLoader.h"
#include "vandril/image/PngLoader.h"
#include "vandril/image/TgaLoader.h"
#include "vandril/image/TiffLoader.h"

// Null for the kinds 8 and 9, which name no reader.
std::unique_ptr<ImageLoader> createImageLoader(ImageFileType type) {
    switch (type) {
    case ImageFileType::Bmp:
        return std::make_unique<BmpLoader>();
    case ImageFileType::Dds:
        return std::make_unique<DdsLoader>();
    case ImageFileType::OpenExr:
        return std::make_unique<OpenExrLoader>();
    case ImageFileType::Jpeg:
        return std::make_unique<JpegLoader>();
    case ImageFileType::Ktx:
        return std::make_unique<KtxLoader>();
    case ImageFileType::Png:
        return std::make_unique<PngLoader>();
    case ImageFileType::Tiff:
        return std::make_unique<TiffLoader>();
    case ImageFileType::Targa:
        return std::make_unique<TargaLoader>();
    default:
        return nullptr;
    }
}
