#include "vandril/image/DdsLoader.h"
#include "vandril/image/ImageLoader.h"
#include "vandril/image/KtxLoader.h"

// The kinds whose readers are not in this build yet (BMP, OpenEXR, JPEG, PNG,
// TIFF, Targa) give null, so probing passes over them.
std::unique_ptr<ImageLoader> createImageLoader(ImageFileType type) {
    switch (type) {
    case ImageFileType::Dds:
        return std::make_unique<DdsLoader>();
    case ImageFileType::Ktx:
        return std::make_unique<KtxLoader>();
    default:
        return nullptr;
    }
}
