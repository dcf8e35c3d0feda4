#pragma once
// Texel writers: encode one WideSample as the bytes of one texel of a format.
// Formats 1-127 have a real writer; every other value has the unsupported
// writer. A writer accepts every alternative of the sample and never rejects a
// value: out-of-range values are clamped or converted. Stateless; one writer
// may be used from any number of threads.

#include "pixtype/FormatInfo.h"
#include "pixtype/WideSample.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace pixtype {

enum class WriteStatus : uint32_t {
    Ok = 0,
    FormatNotSupported = 1, // the format has no writer
    OutputTooSmall = 2,     // the destination span is shorter than one texel
};

std::string_view writeStatusMessage(WriteStatus status);

namespace internal {

class BaseWriter {
public:
    virtual ~BaseWriter() = default;
    // One texel in a new vector (empty for the unsupported writer).
    virtual std::vector<uint8_t> write(const WideSample& sample, WriteStatus& status) const = 0;
    // Writes the first blockByteSize bytes of out and nothing behind them; a
    // shorter span gives OutputTooSmall and is left untouched. A valueless
    // sample throws std::bad_variant_access.
    virtual WriteStatus writeTo(const WideSample& sample, std::span<uint8_t> out) const = 0;
    // Writes samples.size() texels one after another from the start of out,
    // each as writeTo would: one virtual call per run of texels instead of
    // one per texel. An out shorter than all of them gives OutputTooSmall and
    // is left untouched.
    virtual WriteStatus writeRunTo(std::span<const WideSample> samples, std::span<uint8_t> out) const = 0;
};

template <Format F>
class WriterT;

} // namespace internal

// A new writer for the format; 0, 128-196 and values above 196 give the
// unsupported writer. Never empty; the caller owns it.
std::unique_ptr<internal::BaseWriter> createWriter(Format format);

} // namespace pixtype
