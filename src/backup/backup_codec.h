// Compression of database images for the backup file: a full set is one zstd frame of the
// image; a differential set is one zstd frame of the day's image compressed with the full set's
// image as its reference, so that only what changed since costs space (zstd's "patch from" mode:
// the reference is a prefix the frame's matches may point into).
#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace quorvane {

// Receives compressed or decompressed bytes in order; a failure stops the work.
using ByteSink = std::function<Status(QByteArrayView)>;

// Compresses image into one frame written to sink (level: zstd's, 1..19). With a non-empty
// reference the frame can only be decompressed with the same reference. The frame carries
// zstd's own checksum of the content.
Status compressImage(QByteArrayView image, QByteArrayView reference, const ByteSink& sink,
                     int level = 3);

// Decompresses one frame made by compressImage with the same reference, writing the content to
// sink. Fails on a damaged or truncated frame, on trailing bytes after it, and when the frame
// was made with another reference (zstd's checksum then differs).
Status decompressImage(QByteArrayView frame, QByteArrayView reference, const ByteSink& sink);

}  // namespace quorvane
