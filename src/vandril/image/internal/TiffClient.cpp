#include "vandril/image/internal/TiffClient.h"

#include "vandril/image/internal/StreamBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>

namespace image_internal {

TiffSource::TiffSource(std::istream& stream, uint64_t keepLimit) : stream_(stream) {
    stream_.clear();
    stream_.seekg(0);
    size_ = remainingBytes(stream_);
    if (size_ != 0 && size_ <= keepLimit) {
        bytes_.resize(size_);
        if (readBytes(stream_, bytes_)) {
            kept_ = true;
        } else {
            // The stream told a size it could not give: read through it.
            bytes_.clear();
            bytes_.shrink_to_fit();
        }
        stream_.clear();
    }
}

TIFF* TiffSource::open(const char* name, uint64_t maxSingleAllocation, TIFFErrorHandlerExtR warning,
                       void* warningData) {
    position_ = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return nullptr;
    }
    const uint64_t cap = std::min<uint64_t>(maxSingleAllocation, uint64_t(std::numeric_limits<tmsize_t>::max()));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(cap));
    if (warning != nullptr) {
        TIFFOpenOptionsSetWarningHandlerExtR(options, warning, warningData);
    }
    // "r": read; the library maps the file when map() hands it the bytes.
    TIFF* tif = TIFFClientOpenExt(name, "r", this, read, write, seek, close, sizeOf, map, unmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

tmsize_t TiffSource::read(thandle_t handle, void* buffer, tmsize_t bytes) {
    auto& self = *static_cast<TiffSource*>(handle);
    if (bytes <= 0 || self.position_ >= self.size_) {
        return 0;
    }
    const uint64_t count = std::min<uint64_t>(uint64_t(bytes), self.size_ - self.position_);
    if (self.kept_) {
        std::memcpy(buffer, self.bytes_.data() + self.position_, size_t(count));
        self.position_ += count;
        return tmsize_t(count);
    }
    // A read that ends early sets the stream's fail and end bits; they are
    // cleared at once, so that the next seek and the size stay true.
    self.stream_.clear();
    self.stream_.seekg(std::streamoff(self.position_));
    self.stream_.read(static_cast<char*>(buffer), std::streamsize(count));
    const auto got = uint64_t(std::max<std::streamsize>(self.stream_.gcount(), 0));
    self.stream_.clear();
    self.position_ += got;
    return tmsize_t(got);
}

tmsize_t TiffSource::write(thandle_t, void*, tmsize_t) { return 0; }

toff_t TiffSource::seek(thandle_t handle, toff_t offset, int whence) {
    auto& self = *static_cast<TiffSource*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = self.position_;
    } else if (whence == SEEK_END) {
        base = self.size_;
    }
    if (offset > std::numeric_limits<uint64_t>::max() - base) {
        return toff_t(-1);
    }
    // A position past the end is allowed, as for a file; reads there give 0 bytes.
    self.position_ = base + offset;
    return self.position_;
}

int TiffSource::close(thandle_t) { return 0; }

toff_t TiffSource::sizeOf(thandle_t handle) { return static_cast<TiffSource*>(handle)->size_; }

int TiffSource::map(thandle_t handle, void** base, toff_t* size) {
    auto& self = *static_cast<TiffSource*>(handle);
    if (!self.kept_) {
        return 0;
    }
    *base = self.bytes_.data();
    *size = self.size_;
    return 1;
}

void TiffSource::unmap(thandle_t, void*, toff_t) {}

} // namespace image_internal
