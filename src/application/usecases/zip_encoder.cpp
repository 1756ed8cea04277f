#include "application/usecases/zip_encoder.h"

#include "core/errors.h"

#include <zip.h>

#include <memory>

namespace mivor::app {
namespace {

constexpr const char* kEncodeFailure = "Failed to encode ZIP archive";

// End-of-central-directory signature followed by 18 zero bytes: no disks, no
// entries, an empty central directory at offset 0 and no comment.
std::string emptyArchive() {
    std::string bytes("PK\x05\x06", 4);
    bytes.append(18, '\0');
    return bytes;
}

struct SourceRelease {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceRelease>;

struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

[[noreturn]] void fail() {
    throw core::StateError(kEncodeFailure);
}

// The bytes the archive's source holds after the archive was closed.
std::string readAll(zip_source_t* source) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source, &stat) < 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        fail();
    }
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    if (zip_source_open(source) < 0) {
        fail();
    }
    const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        fail();
    }
    return bytes;
}

}  // namespace

std::string encodeZip(const std::vector<ZipEntry>& entries) {
    if (entries.empty()) {
        return emptyArchive();
    }
    zip_error_t error;
    zip_error_init(&error);
    const SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_error_fini(&error);
    if (!target) {
        fail();
    }
    zip_error_init(&error);
    ArchivePtr archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    zip_error_fini(&error);
    if (!archive) {
        fail();
    }
    // The archive releases its source when it closes; the bytes are read from
    // it afterwards.
    zip_source_keep(target.get());

    for (const ZipEntry& entry : entries) {
        // The entries' bytes stay in `entries` until zip_close has read them.
        zip_source_t* data = zip_source_buffer(archive.get(), entry.bytes.data(),
                                               entry.bytes.size(), 0);
        if (data == nullptr) {
            fail();
        }
        const zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), data,
                                               ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(data);
            fail();
        }
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                     ZIP_CM_DEFLATE, 0) < 0) {
            fail();
        }
    }
    if (zip_close(archive.get()) < 0) {
        fail();
    }
    static_cast<void>(archive.release());

    std::string bytes = readAll(target.get());
    if (bytes.empty()) {
        fail();
    }
    return bytes;
}

}  // namespace mivor::app
