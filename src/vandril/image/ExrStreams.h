#pragma once
// The stream adapters through which the OpenEXR library reads a file from the
// registry's std::istream and writes attribute values into memory.

#include <OpenEXR/ImfIO.h>
#include <atomic>
#include <cstdint>
#include <istream>
#include <sstream>
#include <string>

// OpenEXR's input stream over a borrowed std::istream (which may be null).
// As the library's contract requires, read() throws Iex::InputExc when fewer
// than n bytes remain or the stream reports an error, so a truncated file
// stops the library instead of leaving its buffers unfilled. The library
// serialises its calls; shortRead() may be asked from any thread afterwards.
class StdIStream final : public Imf::IStream {
public:
    StdIStream(std::istream* stream, const char* fileName);

    bool isMemoryMapped() const override { return false; }
    bool read(char c[], int n) override;
    uint64_t tellg() override;
    void seekg(uint64_t pos) override;
    void clear() override;

    // True once a read found the end of the stream before its last byte.
    bool shortRead() const { return shortRead_.load(std::memory_order_relaxed); }

private:
    std::istream* stream_;
    std::atomic<bool> shortRead_{false};
};

// OpenEXR's output stream into an owned string: attributes serialise their
// values into it.
class StdStringStream final : public Imf::OStream {
public:
    StdStringStream();

    void write(const char c[], int n) override;
    uint64_t tellp() override;
    void seekp(uint64_t pos) override;

    // The bytes written so far.
    std::string str() const { return stream_.str(); }

private:
    std::stringstream stream_;
};
