// The links a PBX prints on: a TCP connection it makes, a TCP connection it accepts, or a
// serial line. Every operation blocks until it is done; the simulator has nothing else to do.
#pragma once

#include "options.h"

#include "common/result.h"

#include <QByteArrayView>

#include <memory>

namespace quorvane::pbxsim {

class Link {
public:
    virtual ~Link() = default;
    // Opens the link: connects, waits for the receiver to connect, or opens the device. May be
    // called again after close() to open it anew.
    virtual Status open() = 0;
    // Writes all of bytes and waits until they have left the program.
    virtual Status write(QByteArrayView bytes) = 0;
    // Closes the link after the bytes written so far have left.
    virtual void close() = 0;
};

// The link the options ask for. A server link starts listening here and prints
// "listening on PORT" on standard output; the error names the address when it cannot.
Result<std::unique_ptr<Link>> makeLink(const Options& options);

}  // namespace quorvane::pbxsim
