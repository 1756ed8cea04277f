#pragma once

// The streaming filters over libzstd. A filter owns its library context, the
// native copy of the current input chunk and its output block; all are
// released by RAII, on failure as well.

#include "core/zstd_api.h"
#include "core/zstd_library.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace mivor::core {

// What both filters share: the library, the input and output records in the
// layout the library reads (`ZSTD_inBuffer`, `ZSTD_outBuffer`) and the native
// input copy the input record points to.
class ZstdFilterImpl : public ZstdFilter {
public:
    void process(std::span<const std::uint8_t> chunk) final;

protected:
    explicit ZstdFilterImpl(std::shared_ptr<const ZstdLibrary> library);

    const ZstdLibrary& library() const noexcept { return *m_library; }
    const ZstdFunctions& zstd() const noexcept { return m_library->functions(); }

    // Whether processd has nothing to do: with `end`, once the input has been
    // dropped; without, once the current chunk is consumed.
    bool idle(bool end) const noexcept;
    bool inputConsumed() const noexcept { return m_input.pos == m_input.size; }

    // Points the output record at the output block, of `capacity` bytes.
    void startOutput(std::size_t capacity);
    // The bytes the library wrote into the output block; empties the record.
    std::span<const std::uint8_t> finishOutput() noexcept;

    // Drops the input copy: input record (null, 0, 0).
    void releaseInput() noexcept;
    // After a failure inside processd: drops the input and empties the output record.
    void resetAfterFailure() noexcept;

    ZSTD_inBuffer m_input{nullptr, 0, 0};
    ZSTD_outBuffer m_output{nullptr, 0, 0};

private:
    std::shared_ptr<const ZstdLibrary> m_library;
    NativeBuffer m_inputCopy;
    // One block for the filter's life: small chunks yield a few bytes at a
    // time, and a fresh block of the library's size (about 128 KiB) per call
    // would cost more than the work.
    NativeBuffer m_outputBlock;
    std::size_t m_outputCapacity = 0;
};

// Compresses into one frame with a content checksum and no dictionary.
class ZstdCompressFilterImpl final : public ZstdFilterImpl {
public:
    // Throws ArgumentError "Must not be null" (cctx) when the library gives no context.
    ZstdCompressFilterImpl(std::shared_ptr<const ZstdLibrary> library, int level);

    void init() override;
    // Directive ZSTD_e_end with `end`, else ZSTD_e_flush with `flush`, else
    // ZSTD_e_continue. Throws Error "Impossible: zstd only returns 0 when the
    // input is completely consumed!" when the library ends a frame early.
    std::optional<std::span<const std::uint8_t>> processd(bool flush, bool end) override;

private:
    struct FreeContext {
        decltype(&ZSTD_freeCCtx) free;
        void operator()(ZSTD_CCtx* context) const noexcept { free(context); }
    };

    int m_level;
    std::unique_ptr<ZSTD_CCtx, FreeContext> m_context;
};

// Decompresses a stream of frames made without a dictionary.
class ZstdDecompressFilterImpl final : public ZstdFilterImpl {
public:
    // Throws ArgumentError "Must not be null" (dctx) when the library gives no context.
    explicit ZstdDecompressFilterImpl(std::shared_ptr<const ZstdLibrary> library);

    void init() override;
    // `flush` is not used. With `end`, throws Error "EOF before end of stream:
    // <hint>" when the input ran out inside a frame, <hint> being the library's
    // last result (the input it still expects).
    std::optional<std::span<const std::uint8_t>> processd(bool flush, bool end) override;

private:
    struct FreeContext {
        decltype(&ZSTD_freeDCtx) free;
        void operator()(ZSTD_DCtx* context) const noexcept { free(context); }
    };

    std::unique_ptr<ZSTD_DCtx, FreeContext> m_context;
    // The last ZSTD_decompressStream result: 0 exactly when the input so far
    // ends on a frame boundary.
    std::size_t m_lastResult = 0;
};

}  // namespace mivor::core
