/*
 * Answers one flattened event: it unflattens the bytes, lets the handler fill an answer event that
 * carries the event's return and transaction ids, records any failure in the reply's error-number
 * parameter, and flattens the reply back.
 */
#include "platform/AppleEvents/AEReceive.h"

#include "platform/AppleEvents/AEFlatten.h"
#include "platform/AppleEvents/AppleEvent.h"

namespace {

void putError(AppleEvent& reply, OSStatus status) {
    // An error number the handler already put is kept, and noErr adds nothing.
    if (status == noErr || reply.find(keyErrorNumber)) return;
    const SInt32 number = status;
    // The reply is the answer event made for the handler to fill; an event takes any parameter.
    (void)AEPutParamPtr(&reply, keyErrorNumber, typeSInt32, &number, sizeof number);
}

}  // namespace

std::vector<uint8_t> AEAnswerFlattenedEvent(const std::vector<uint8_t>& bytes,
                                            const AEEventHandler& handler) {
    AppleEvent event;
    // Bytes that read as plain data, a list or a record are refused like unreadable ones, answered
    // with return id 0.
    if (AEUnflatten(bytes, &event) != noErr || !event.event()) {
        AppleEvent reply = AEDesc::makeEvent(kAEAnswerClass, kAEAnswer, AEDesc(), 0, kAnyTransactionID);
        putError(reply, errAECorruptData);
        return AEFlatten(reply);
    }
    const AEEventHeader& header = *event.event();
    AppleEvent reply =
        AEDesc::makeEvent(kAEAnswerClass, kAEAnswer, AEDesc(), header.returnID, header.transactionID);
    // Without a handler the reply reports errAEEventNotHandled.
    const OSStatus status = handler ? handler(event, reply) : errAEEventNotHandled;
    putError(reply, status);
    return AEFlatten(reply);
}
