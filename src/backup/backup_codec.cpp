// zstd streaming compression and decompression of whole images.
#include "backup_codec.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quorvane {

namespace {

// Both directions run zstd's streaming interface over input that lies in memory as a whole and
// hand the output to the sink one buffer at a time. The same buffer is refilled each round, so a
// sink must use or copy its bytes before it returns. compressImage sizes the window with
// patchWindowLog, and decompressImage raises its limit to the same maximum so that it accepts
// those frames. The deleters free the contexts on every return path.
struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

QString zstdError(const char* what, size_t code) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QLatin1String(ZSTD_getErrorName(code)));
}

// zstd's window limits on a 64-bit machine (named in its advanced, static-only interface).
constexpr int kMinWindowLog = 10;
constexpr int kMaxWindowLog = 31;

// The window a patch needs: the reference and the new content must both fit in it, so that
// every match into the reference stays within reach (zstd's own "patch from" rule).
int patchWindowLog(qsizetype referenceSize, qsizetype imageSize) {
    // One step above the larger size holds both, since their sum is at most twice the larger.
    // Example: 5,000,000 and 6,000,000 bytes give log 23 (8,388,608), so 24 is returned, a window
    // of 16 MiB.
    const auto largest = static_cast<unsigned long long>(std::max(referenceSize, imageSize));
    int log = kMinWindowLog;
    while (log < kMaxWindowLog && (1ULL << log) < largest) ++log;
    return std::min(log + 1, kMaxWindowLog);
}

}  // namespace

Status compressImage(QByteArrayView image, QByteArrayView reference, const ByteSink& sink,
                     int level) {
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) return Status::failure(QStringLiteral("zstd: out of memory"));
    ZSTD_CCtx* c = cctx.get();
    auto set = [c](ZSTD_cParameter p, int v) { return ZSTD_CCtx_setParameter(c, p, v); };
    // Each step runs only when the one before succeeded, so rc ends up holding the first error.
    size_t rc = set(ZSTD_c_compressionLevel, level);
    if (!ZSTD_isError(rc)) rc = set(ZSTD_c_checksumFlag, 1);
    if (!ZSTD_isError(rc))
        rc = ZSTD_CCtx_setPledgedSrcSize(c, static_cast<unsigned long long>(image.size()));
    if (!reference.isEmpty()) {
        if (!ZSTD_isError(rc))
            rc = set(ZSTD_c_windowLog, patchWindowLog(reference.size(), image.size()));
        if (!ZSTD_isError(rc)) rc = set(ZSTD_c_enableLongDistanceMatching, 1);
        // zstd keeps a pointer to the reference rather than a copy, and only for the next frame,
        // so its bytes must stay unchanged until the loop below ends.
        if (!ZSTD_isError(rc))
            rc = ZSTD_CCtx_refPrefix(c, reference.data(), size_t(reference.size()));
    }
    if (ZSTD_isError(rc)) return Status::failure(zstdError("zstd parameters", rc));

    std::vector<char> buffer(ZSTD_CStreamOutSize());
    ZSTD_inBuffer in{image.data(), size_t(image.size()), 0};
    for (;;) {
        ZSTD_outBuffer out{buffer.data(), buffer.size(), 0};
        // All input is offered at once with the end directive. The result counts bytes still to be
        // flushed, so 0 means the frame is finished.
        const size_t left = ZSTD_compressStream2(c, &out, &in, ZSTD_e_end);
        if (ZSTD_isError(left)) return Status::failure(zstdError("zstd compression", left));
        if (out.pos > 0)
            if (Status s = sink(QByteArrayView(buffer.data(), qsizetype(out.pos))); !s) return s;
        if (left == 0) return {};
    }
}

Status decompressImage(QByteArrayView frame, QByteArrayView reference, const ByteSink& sink) {
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) return Status::failure(QStringLiteral("zstd: out of memory"));
    ZSTD_DCtx* d = dctx.get();
    // zstd's decoder refuses windows above 128 MiB by default, which large references exceed.
    size_t rc = ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, kMaxWindowLog);
    if (!ZSTD_isError(rc) && !reference.isEmpty())
        rc = ZSTD_DCtx_refPrefix(d, reference.data(), size_t(reference.size()));
    if (ZSTD_isError(rc)) return Status::failure(zstdError("zstd parameters", rc));

    std::vector<char> buffer(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{frame.data(), size_t(frame.size()), 0};
    // Starting above 0 sends an empty frame into the second loop, where it fails as truncated
    // instead of passing as an empty image.
    size_t hint = 1;
    while (in.pos < in.size) {
        ZSTD_outBuffer out{buffer.data(), buffer.size(), 0};
        hint = ZSTD_decompressStream(d, &out, &in);
        if (ZSTD_isError(hint)) return Status::failure(zstdError("zstd decompression", hint));
        if (out.pos > 0)
            if (Status s = sink(QByteArrayView(buffer.data(), qsizetype(out.pos))); !s) return s;
        // Going on would start on a second frame; stopping leaves any extra bytes for the check at
        // the end.
        if (hint == 0) break;  // the frame is complete
    }
    // Flush what the decoder still holds once every input byte was taken.
    while (hint != 0) {
        ZSTD_outBuffer out{buffer.data(), buffer.size(), 0};
        hint = ZSTD_decompressStream(d, &out, &in);
        if (ZSTD_isError(hint)) return Status::failure(zstdError("zstd decompression", hint));
        if (out.pos > 0)
            if (Status s = sink(QByteArrayView(buffer.data(), qsizetype(out.pos))); !s) return s;
        // No output with input used up means the decoder waits for bytes that do not exist.
        // Without this test the loop would not end properly.
        if (out.pos == 0 && hint != 0)
            return Status::failure(QStringLiteral("zstd decompression: the frame is truncated"));
    }
    if (in.pos != in.size)
        return Status::failure(QStringLiteral("zstd decompression: bytes after the frame"));
    return {};
}

}  // namespace quorvane
