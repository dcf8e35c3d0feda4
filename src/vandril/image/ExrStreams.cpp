/*
 * Adapts standard streams to the OpenEXR library. StdIStream forwards reads, position queries and
 * seeks to a borrowed std::istream, turns stream errors and short reads into Iex::InputExc, and
 * records a short read. StdStringStream appends the library's writes to an owned
 * std::stringstream. With a null istream, reads throw, tellg returns 0, and seeks and clears do
 * nothing.
 */
#include "vandril/image/ExrStreams.h"

#include <OpenEXR/Iex.h>
#include <cerrno>
#include <string>

StdIStream::StdIStream(std::istream* stream, const char* fileName)
    : Imf::IStream(fileName), stream_(stream) {}

bool StdIStream::read(char c[], int n) {
    if (stream_ == nullptr) {
        throw Iex::InputExc(std::string(fileName()) + ": no stream to read from.");
    }
    // A zero or negative count reads nothing and succeeds, so the stream state and the short-read
    // flag stay as they were.
    if (n <= 0) {
        return true;
    }
    errno = 0;
    stream_->read(c, n);
    const std::streamsize got = stream_->gcount();
    // bad() is tested before the byte count, so a hard stream error is reported as such even when
    // it also cut the read short.
    if (stream_->bad()) {
        throw Iex::InputExc(std::string(fileName()) + ": error while reading the file.");
    }
    if (got < n) {
        // The flag is set before throwing, so it stays set however the library handles the
        // exception, and the caller can later tell a truncated file from other failures.
        shortRead_.store(true, std::memory_order_relaxed);
        throw Iex::InputExc(std::string(fileName()) + ": early end of file: read " + std::to_string(got) +
                            " out of " + std::to_string(n) + " requested bytes.");
    }
    return true;
}

uint64_t StdIStream::tellg() {
    if (stream_ == nullptr) {
        return 0;
    }
    const std::streampos position = stream_->tellg();
    return position == std::streampos(-1) ? 0 : uint64_t(std::streamoff(position));
}

// A read that hit the end leaves the stream failed, and a failed stream would
// ignore the seek: the library seeks back after such probes, so the state is
// cleared first.
void StdIStream::seekg(uint64_t pos) {
    if (stream_ == nullptr) {
        return;
    }
    stream_->clear();
    stream_->seekg(std::streamoff(pos));
}

void StdIStream::clear() {
    if (stream_ != nullptr) {
        stream_->clear();
    }
}

StdStringStream::StdStringStream() : Imf::OStream("attribute value") {}

void StdStringStream::write(const char c[], int n) {
    if (n > 0) {
        stream_.write(c, n);
    }
}

uint64_t StdStringStream::tellp() {
    const std::streampos position = stream_.tellp();
    return position == std::streampos(-1) ? 0 : uint64_t(std::streamoff(position));
}

void StdStringStream::seekp(uint64_t pos) {
    stream_.seekp(std::streamoff(pos));
}
