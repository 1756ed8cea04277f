// Streaming filters over libzstd.
//
// Invariants: the input record points into m_inputCopy or is (null, 0, 0); the
// output record points into m_outputBlock while processd runs and has size 0
// otherwise. The compression filter keeps its input until the frame is ended; the
// decompression filter drops it as soon as the library has consumed it, and
// remembers the library's last result so that a stream cut inside a frame is
// reported at the close instead of ending with the bytes decoded so far.

#include "core/zstd_filter_impl.h"

#include <cstring>
#include <string>
#include <utility>

namespace mivor::core {

namespace {

[[noreturn]] void raise(const std::string& text) { throw Error(text, text); }

}  // namespace

ZstdFilterImpl::ZstdFilterImpl(std::shared_ptr<const ZstdLibrary> library)
    : m_library(std::move(library)) {}

void ZstdFilterImpl::process(std::span<const std::uint8_t> chunk) {
    if (!inputConsumed()) {
        raise("Call to Process while still processing data");
    }
    releaseInput();
    NativeBuffer copy = allocateNative(chunk.size());
    if (!chunk.empty()) {
        std::memcpy(copy.get(), chunk.data(), chunk.size());
    }
    m_inputCopy = std::move(copy);
    m_input = ZSTD_inBuffer{m_inputCopy.get(), chunk.size(), 0};
}

bool ZstdFilterImpl::idle(bool end) const noexcept {
    return end ? m_input.src == nullptr : inputConsumed();
}

void ZstdFilterImpl::startOutput(std::size_t capacity) {
    if (m_outputBlock == nullptr || m_outputCapacity != capacity) {
        m_outputBlock.reset();
        m_outputBlock = allocateNative(capacity);
        m_outputCapacity = capacity;
    }
    m_output = ZSTD_outBuffer{m_outputBlock.get(), capacity, 0};
}

std::span<const std::uint8_t> ZstdFilterImpl::finishOutput() noexcept {
    const std::size_t written = m_output.pos;
    m_output = ZSTD_outBuffer{nullptr, 0, 0};
    return {m_outputBlock.get(), written};
}

void ZstdFilterImpl::releaseInput() noexcept {
    m_input = ZSTD_inBuffer{nullptr, 0, 0};
    m_inputCopy.reset();
}

void ZstdFilterImpl::resetAfterFailure() noexcept {
    releaseInput();
    m_output = ZSTD_outBuffer{nullptr, 0, 0};
}

ZstdCompressFilterImpl::ZstdCompressFilterImpl(std::shared_ptr<const ZstdLibrary> library,
                                               int level)
    : ZstdFilterImpl(std::move(library)),
      m_level(level),
      m_context(zstd().createCCtx(), FreeContext{zstd().freeCCtx}) {
    if (m_context == nullptr) {
        throw ArgumentError("Must not be null", "cctx");
    }
}

void ZstdCompressFilterImpl::init() {
    releaseInput();
    library().check(zstd().cctxReset(m_context.get(), ZSTD_reset_session_only));
    library().check(zstd().cctxSetParameter(m_context.get(), ZSTD_c_compressionLevel, m_level));
    library().check(zstd().cctxSetParameter(m_context.get(), ZSTD_c_checksumFlag, 1));
    library().check(zstd().cctxLoadDictionary(m_context.get(), nullptr, 0));
}

std::optional<std::span<const std::uint8_t>> ZstdCompressFilterImpl::processd(bool flush, bool end) {
    if (idle(end)) {
        return std::nullopt;
    }
    try {
        startOutput(library().check(zstd().cStreamOutSize()));
        const ZSTD_EndDirective directive =
            end ? ZSTD_e_end : (flush ? ZSTD_e_flush : ZSTD_e_continue);
        const std::size_t remaining = library().check(
            zstd().compressStream2(m_context.get(), &m_output, &m_input, directive));
        if (end && remaining == 0) {
            if (!inputConsumed()) {
                raise("Impossible: zstd only returns 0 when the input is completely consumed!");
            }
            releaseInput();
        }
        return finishOutput();
    } catch (...) {
        resetAfterFailure();
        throw;
    }
}

ZstdDecompressFilterImpl::ZstdDecompressFilterImpl(std::shared_ptr<const ZstdLibrary> library)
    : ZstdFilterImpl(std::move(library)),
      m_context(zstd().createDCtx(), FreeContext{zstd().freeDCtx}) {
    if (m_context == nullptr) {
        throw ArgumentError("Must not be null", "dctx");
    }
}

void ZstdDecompressFilterImpl::init() {
    releaseInput();
    m_lastResult = 0;
    library().check(zstd().dctxReset(m_context.get(), ZSTD_reset_session_only));
    library().check(zstd().dctxLoadDictionary(m_context.get(), nullptr, 0));
}

std::optional<std::span<const std::uint8_t>> ZstdDecompressFilterImpl::processd(bool /*flush*/, bool end) {
    if (idle(end)) {
        // The input was consumed earlier and dropped; a frame still open then
        // means the stream was cut short.
        if (end && m_lastResult != 0) {
            raise("EOF before end of stream: " + std::to_string(m_lastResult));
        }
        return std::nullopt;
    }
    try {
        startOutput(library().check(zstd().dStreamOutSize()));
        m_lastResult =
            library().check(zstd().decompressStream(m_context.get(), &m_output, &m_input));
        if (inputConsumed()) {
            if (end && m_lastResult != 0) {
                raise("EOF before end of stream: " + std::to_string(m_lastResult));
            }
            releaseInput();
        }
        return finishOutput();
    } catch (...) {
        resetAfterFailure();
        throw;
    }
}

}  // namespace mivor::core
