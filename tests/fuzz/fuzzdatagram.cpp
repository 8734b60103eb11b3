#include "fuzzsupport.h"
#include "referenceforms.h"
#include "socketflow.h"

#include <cstring>
#include <memory>

// One datagram through the receivers' own decoding step, without a socket:
// the payload as a library sends it goes to the step that the receive loop
// calls for every datagram it reads, for the camera and for the grabber
// receiver. The reference: the text up to the first NUL byte, decoded as
// UTF-8, read by the line reader's regular expression form into a fresh
// record marked with the receiver's library; an empty text or a rejected line
// queues nothing.
//
// Input: the datagram's payload.

namespace {

// The receiver keeps that step and the records it collects (on their way
// to the queue, which takes a whole read's worth at once) to itself. An explicit
// instantiation may name private members (the language exempts it from
// access checks), and hands the member pointers out through a friend.
template <typename Tag, typename Tag::type Member>
struct Expose
{
    friend typename Tag::type memberOf(Tag) { return Member; }
};

struct TakeDatagram
{
    using type = void (SocketFlow::*)(const char*, qint64);
    friend type memberOf(TakeDatagram);
};
template struct Expose<TakeDatagram, &SocketFlow::takeDatagram>;

struct Incoming
{
    using type = QVector<LogMessage> SocketFlow::*;
    friend type memberOf(Incoming);
};
template struct Expose<Incoming, &SocketFlow::incoming>;

SocketFlow* receiver(bool fromCamera)
{
    static SocketFlow camera(nullptr, true);
    static SocketFlow grabber(nullptr, false);
    return fromCamera ? &camera : &grabber;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65535)
        return 0;  // no UDP datagram is longer
    // Exactly the payload's bytes, so that reading past them is a finding.
    std::unique_ptr<char[]> payload(new char[qMax<size_t>(size, 1)]);
    std::memcpy(payload.get(), data, size);

    const char* nul = static_cast<const char*>(std::memchr(data, 0, size));
    const int textBytes = nul ? int(nul - reinterpret_cast<const char*>(data)) : int(size);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), textBytes);

    for (const bool fromCamera : {true, false}) {
        SocketFlow* flow = receiver(fromCamera);
        QVector<LogMessage>& queue = flow->*memberOf(Incoming());
        queue.clear();
        (flow->*memberOf(TakeDatagram()))(payload.get(), qint64(size));

        LogMessage expected;
        const bool accepted = !text.isEmpty() && ReferenceForms::parseLine(text, &expected);
        expected.fromCamera = fromCamera;
        const auto report = [&] {
            return QStringLiteral("payload \"%1\" camera %2\nqueued %3\nreference %4 %5")
                .arg(QString::fromLatin1(escaped(QByteArray(reinterpret_cast<const char*>(data),
                                                            int(size)))))
                .arg(fromCamera)
                .arg(queue.size())
                .arg(accepted ? QStringLiteral("accepts") : QStringLiteral("rejects"),
                     describe(expected));
        };
        if (queue.size() != (accepted ? 1 : 0))
            mismatch("receiver queues a different number of records", report());
        if (accepted && !sameRecord(queue.constFirst(), expected))
            mismatch("receiver's record differs from the reference",
                     report() + QStringLiteral("\nreceived  ") + describe(queue.constFirst()));
        queue.clear();
    }
    return 0;
}
