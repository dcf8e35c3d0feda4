#include "vandril/image/BmpLoader.h"
#include "vandril/image/DdsLoader.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/image/JpegLoader.h"
#include "vandril/image/KtxLoader.h"
#include "vandril/image/PngLoader.h"
#include "vandril/image/TgaLoader.h"
#include "vandril/image/TiffLoader.h"

// The kinds whose readers are not in this build yet (OpenEXR) give null, so
// probing passes over them.
std::unique_ptr<ImageLoader> createImageLoader(ImageFileType type) {
    switch (type) {
    case ImageFileType::Bmp:
        return std::make_unique<BmpLoader>();
    case ImageFileType::Dds:
        return std::make_unique<DdsLoader>();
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
