#pragma once

// The compression back end as the codec sees it: each thread's `ZstdApi`
// makes streaming filters, and every error result of the library becomes a
// `ZstdError`. Failures whose text is the whole message ("ZstdApi is not
// implemented", "EOF before end of stream: 9", ...) are plain `Error`s.

#include "core/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mivor::core {

// An error result of libzstd: "ZstdError: <code>, <name>", with the library's
// `ZSTD_ErrorCode` and its error text (code 22 is a content checksum mismatch).
class ZstdError : public Error {
public:
    ZstdError(int code, std::string name);

    int code() const noexcept { return m_code; }
    const std::string& name() const noexcept { return m_name; }

private:
    int m_code;
    std::string m_name;
};

// Memory from the C allocator, released with free().
struct NativeFree {
    void operator()(std::uint8_t* block) const noexcept { std::free(block); }
};
using NativeBuffer = std::unique_ptr<std::uint8_t[], NativeFree>;

// Allocates `size` bytes, uninitialised. Never null, not even for size 0: the
// library tells "no input" from "empty input" by the pointer. Throws
// std::bad_alloc.
NativeBuffer allocateNative(std::size_t size);

// A streaming compression or decompression of one stream. Used by one thread.
class ZstdFilter {
public:
    virtual ~ZstdFilter() = default;

    // Resets the library's context and applies the filter's parameters.
    // Throws ZstdError.
    virtual void init() = 0;

    // Hands over the next input chunk (copied). Throws Error "Call to Process
    // while still processing data" when the previous chunk is not yet consumed.
    virtual void process(std::span<const std::uint8_t> chunk) = 0;

    // Runs the library once and returns the bytes it wrote (possibly none), or
    // nothing when the filter has no more output for now: without `end`, when
    // the current chunk is consumed; with `end`, when the stream is finished.
    // The bytes live in the filter's output block and stay valid until the
    // next call on the filter. Throws ZstdError or the filter's own failures;
    // after a failure the input is dropped.
    virtual std::optional<std::span<const std::uint8_t>> processd(bool flush, bool end) = 0;
};

// The back end: makes filters. Each thread has its own instance (absent until
// installed, see SqueezeBridgePlugin); once installed it stays for the life of
// the thread.
class ZstdApi {
public:
    virtual ~ZstdApi() = default;

    // A new, not yet initialised compression filter at `level`. Throws
    // ArgumentError "Must not be null" (cctx) when the library gives no context.
    virtual std::unique_ptr<ZstdFilter> newZstdCompressFilter(int level) = 0;
    // A new, not yet initialised decompression filter. Throws ArgumentError
    // "Must not be null" (dctx) when the library gives no context.
    virtual std::unique_ptr<ZstdFilter> newZstdDecompressFilter() = 0;

    // The calling thread's back end, or nullptr when none is installed.
    static ZstdApi* instance() noexcept;
    // Installs `api` as the calling thread's back end, replacing any earlier one.
    static void setInstance(std::unique_ptr<ZstdApi> api) noexcept;
};

// An initialised compression filter from the calling thread's back end. Throws
// Error "ZstdApi is not implemented" when the thread has none, else as
// newZstdCompressFilter and init.
std::unique_ptr<ZstdFilter> makeZstdCompressFilter(int level);
// An initialised decompression filter; failures as makeZstdCompressFilter.
std::unique_ptr<ZstdFilter> makeZstdDecompressFilter();

}  // namespace mivor::core
