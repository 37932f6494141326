/*
 * Tests AESendMessage against an in-process transport that delivers events to handlers registered
 * in the same process. The SendTest fixture registers a player under one process id and signature.
 * Its handler counts deliveries, keeps a clone of the last event and replies with position 37. A
 * manual tick clock, shared by the test and the transport, lets time-outs be checked in exact
 * ticks. probe builds a get-data event addressed by process id or signature. Each test varies the
 * send mode, reply delay, target or handler, then checks the result, the reply, the clock or the
 * transport's log.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/AppleEvents/AEBuild.h"
#include "platform/AppleEvents/AEFlatten.h"
#include "platform/AppleEvents/AEPrint.h"
#include "platform/AppleEvents/AESend.h"
#include "platform/AppleEvents/AppleEvent.h"
#include "platform/AppleEvents/InProcessTransport.h"
#include "platform/Carbon/TickClock.h"

namespace {

constexpr SInt32 kPlayerPID = 4242;
constexpr OSType kPlayerSignature = fourCC("hook");

// A player that answers every event with the position 37 and counts what it was handed.
class SendTest : public ::testing::Test {
protected:
    void SetUp() override {
        fTransport->addHandler(
            kPlayerPID, kPlayerSignature, [this](const AppleEvent& event, AppleEvent& reply) {
                ++fHandled;
                fLastEvent = event.clone();
                const SInt32 position = 37;
                return AEPutParamPtr(&reply, keyDirectObject, typeSInt32, &position, sizeof position);
            });
    }

    // A process id and a signature both travel as the four bytes of address, read according to
    // addressType.
    AppleEvent probe(DescType addressType = typeKernelProcessID, UInt32 address = kPlayerPID) {
        AEDesc null;
        AppleEvent event;
        EXPECT_EQ(
            AEBuildAppleEvent(kCoreEventClass, kAEGetData, addressType, &address, sizeof address,
                              kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr,
                              "'----':obj { form:prop, want:type(prop), seld:type(pPos), from:@ }", &null),
            noErr);
        return event;
    }

    // Member order matters: fClock must exist before fTransport takes its address, and each scoped
    // installer comes after what it installs; destruction runs in reverse.
    ManualTickSource fClock;
    ScopedTickSource fScopedClock{fClock};
    std::shared_ptr<InProcessTransport> fTransport = std::make_shared<InProcessTransport>(&fClock);
    ScopedAETransport fScopedTransport{fTransport};
    int fHandled = 0;
    AppleEvent fLastEvent;
};

}  // namespace

TEST_F(SendTest, SendModes) {
    struct Case {
        const char* name;
        AESendMode mode;
        OSStatus status;
        bool delivered;
        bool replied;
    };
    // Only reply-less and wait-for-reply modes are accepted; asking for a queued reply, or naming
    // no reply mode, fails before delivery.
    const Case cases[] = {
        {"wait for reply, never interact", 0x13, noErr, true, true},
        {"no reply", 0x01, noErr, true, false},
        {"no reply, never interact", 0x11, noErr, true, false},
        {"queue reply is not offered", 0x12, errAEUnknownSendMode, false, false},
        {"no reply mode at all", 0x10, errAEUnknownSendMode, false, false},
    };
    for (const Case& c : cases) {
        fHandled = 0;
        const AppleEvent event = probe();
        // Starting from a real event shows that a send without a reply resets it to typeNull
        // rather than leaving it untouched.
        AppleEvent reply = probe();  // replaced by the send
        EXPECT_EQ(AESendMessage(&event, &reply, c.mode, 120), c.status) << c.name;
        EXPECT_EQ(fHandled, c.delivered ? 1 : 0) << c.name;
        SInt32 position = 0;
        // A typeNull reply has no parameters, so reading the position fails with
        // errAEWrongDataType.
        EXPECT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeSInt32, nullptr, &position, 4, nullptr),
                  c.replied ? OSStatus{noErr} : OSStatus{errAEWrongDataType})
            << c.name;
        if (c.replied) {
            EXPECT_EQ(position, 37) << c.name;
            EXPECT_EQ(reply.event()->eventID, kAEAnswer) << c.name;
            // The answer carries kAEAnswer and the request's return ID, which is how it is matched
            // to the request.
            EXPECT_EQ(reply.event()->returnID, event.event()->returnID) << c.name;
        } else {
            EXPECT_EQ(reply.descriptorType, typeNull) << c.name;
        }
    }
}

TEST_F(SendTest, TimeOutsOnTheTickClock) {
    struct Case {
        const char* name;
        long timeout;
        UInt32 delay;
        bool drop;
        OSStatus status;
        UInt32 waited;  // ticks the sender spent
    };
    // Time-outs and delays are counted in ticks, 60 to the second. With a 120-tick limit, a reply
    // 120 ticks late still counts, while 121 times out after exactly 120 ticks. A dropped reply
    // also waits the full 120. The default allows 3600 ticks, and kNoTimeOut waits for any delay.
    const Case cases[] = {
        {"119 ticks late within 2 seconds", 120, 119, false, noErr, 119},
        {"exactly on time", 120, 120, false, noErr, 120},
        {"121 ticks late", 120, 121, false, errAETimeout, 120},
        {"dropped reply", 120, 0, true, errAETimeout, 120},
        {"default is one minute: in time", kAEDefaultTimeout, 3600, false, noErr, 3600},
        {"default is one minute: late", kAEDefaultTimeout, 3601, false, errAETimeout, 3600},
        {"no time-out waits as long as it takes", kNoTimeOut, 100000, false, noErr, 100000},
    };
    for (const Case& c : cases) {
        fTransport->setReplyDelay(c.delay);
        fTransport->setDropReplies(c.drop);
        const UInt32 before = TickCount();
        const AppleEvent event = probe();
        AppleEvent reply;
        EXPECT_EQ(AESendMessage(&event, &reply, kAEWaitReply | kAENeverInteract, c.timeout), c.status)
            << c.name;
        // The TickCount difference is the number of ticks the send used on the manual clock; each
        // case starts from wherever the previous one left the clock.
        EXPECT_EQ(TickCount() - before, c.waited) << c.name;
        EXPECT_EQ(reply.descriptorType, c.status == noErr ? typeAppleEvent : typeNull) << c.name;
    }
}

TEST_F(SendTest, TargetsAndTransportFailures) {
    AppleEvent reply;
    struct Case {
        const char* name;
        AppleEvent event;
        OSStatus status;
    };
    // Only process ids and signatures are routed. Any other address kind is refused before lookup,
    // and an empty descriptor is not an event.
    Case cases[] = {
        {"by process id", probe(typeKernelProcessID, kPlayerPID), noErr},
        {"by signature", probe(typeApplSignature, kPlayerSignature), noErr},
        {"a process that does not run", probe(typeKernelProcessID, 999), procNotFound},
        {"an unknown signature", probe(typeApplSignature, fourCC("nope")), procNotFound},
        {"an address of another kind", probe(fourCC("psn "), 1), errAEUnknownAddressType},
        {"not an event", AEDesc(), errAENotAppleEvent},
    };
    for (Case& c : cases) EXPECT_EQ(AESendMessage(&c.event, &reply, 0x13, 120), c.status) << c.name;

    // A transport failure is returned unchanged, both for a waiting send and for a reply-less send
    // with no reply pointer and a negative timeout.
    fTransport->setFailure(connectionInvalid);
    const AppleEvent event = probe();
    EXPECT_EQ(AESendMessage(&event, &reply, 0x13, 120), connectionInvalid);
    EXPECT_EQ(AESendMessage(&event, nullptr, 0x11, -1), connectionInvalid);
    fTransport->setFailure(noErr);

    // The player quits and starts again under another process id.
    fTransport->removeApplication(kPlayerPID);
    // After the player leaves, its old process id finds nothing, but an address by signature
    // reaches the new process 5151.
    EXPECT_EQ(AESendMessage(&event, &reply, 0x13, 120), procNotFound);
    fTransport->addHandler(5151, kPlayerSignature, [](const AppleEvent&, AppleEvent&) { return noErr; });
    const AppleEvent bySignature = probe(typeApplSignature, kPlayerSignature);
    EXPECT_EQ(AESendMessage(&bySignature, &reply, 0x13, 120), noErr);

    // With no transport installed for this scope, no target can be found.
    ScopedAETransport none(nullptr);
    EXPECT_EQ(AESendMessage(&bySignature, &reply, 0x13, 120), procNotFound);
}

TEST_F(SendTest, HandlerErrorsTravelInTheReply) {
    fTransport->addHandler(1, fourCC("errs"),
                           [](const AppleEvent&, AppleEvent&) { return errAENoSuchObject; });
    fTransport->addHandler(2, fourCC("errx"), [](const AppleEvent&, AppleEvent& reply) {
        const SInt32 own = -10000;
        EXPECT_EQ(AEPutParamPtr(&reply, keyErrorNumber, typeSInt32, &own, sizeof own), noErr);
        return errAENoSuchObject;
    });
    fTransport->addApplication(3, fourCC("junk"), [](const std::vector<uint8_t>&) {
        return std::vector<uint8_t>{'B', 'W', 'A', 'E', 1, 0};
    });
    struct Case {
        const char* name;
        UInt32 pid;
        OSStatus status;
        SInt32 errn;
    };
    // When a handler returns an error, that status becomes the reply's error number and the send
    // itself succeeds, unless the handler already put its own number. A reply that cannot be
    // unflattened fails the send with errAECorruptData.
    const Case cases[] = {
        {"status becomes errn", 1, noErr, errAENoSuchObject},
        {"the handler's own errn is kept", 2, noErr, -10000},
        {"an unreadable reply", 3, errAECorruptData, 0},
    };
    for (const Case& c : cases) {
        const AppleEvent event = probe(typeKernelProcessID, c.pid);
        AppleEvent reply;
        EXPECT_EQ(AESendMessage(&event, &reply, 0x13, 120), c.status) << c.name;
        SInt32 errn = 0;
        // A reply without an error number leaves 0, which is what such a case expects.
        (void)AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &errn, sizeof errn, nullptr);
        EXPECT_EQ(errn, c.errn) << c.name;
        // Neither handler puts a direct object, and the error path adds none.
        EXPECT_EQ(reply.find(keyDirectObject), nullptr) << c.name;
    }

    // Bytes that are no event get an error reply without reaching the handler.
    AppleEvent answer;
    // AEAnswerFlattenedEvent takes the request's raw bytes and returns the flattened reply. Three
    // bytes that do not unflatten get an error reply carrying errAECorruptData.
    ASSERT_EQ(AEUnflatten(AEAnswerFlattenedEvent({1, 2, 3},
                                                 [this](const AppleEvent&, AppleEvent&) {
                                                     ++fHandled;
                                                     return noErr;
                                                 }),
                          &answer),
              noErr);
    SInt32 errn = 0;
    EXPECT_EQ(AEGetParamPtr(&answer, keyErrorNumber, typeSInt32, nullptr, &errn, sizeof errn, nullptr),
              noErr);
    EXPECT_EQ(errn, errAECorruptData);
    EXPECT_EQ(fHandled, 0);
}

TEST_F(SendTest, EveryDeliveryIsLoggedAsItWasSent) {
    const AppleEvent event = probe();
    AppleEvent reply;
    // Each send's result is read from the log below.
    (void)AESendMessage(&event, &reply, 0x13, 120);
    const AppleEvent command = probe(typeApplSignature, kPlayerSignature);
    (void)AESendMessage(&command, nullptr, 0x11, kAEDefaultTimeout);
    // A delay one tick past the 120-tick limit makes the third send time out; the log still
    // records that send, with its result.
    fTransport->setReplyDelay(121);
    (void)AESendMessage(&event, &reply, 0x13, 120);

    const std::vector<AELogEntry> log = fTransport->log().entries();
    ASSERT_EQ(log.size(), 3u);
    const char* print =
        "'core'\\'getd'{'----':'obj '{'form':'prop', 'want':'type'('prop'), 'seld':'type'('pPos'), "
        "'from':'null'()}}";
    // The log keeps each event as printed text, together with its mode, time-out, target and
    // result.
    EXPECT_EQ(log[0].event, print);
    EXPECT_EQ(log[0].mode, 0x13);
    EXPECT_EQ(log[0].timeout, 120);
    EXPECT_EQ(log[0].target, (AETarget{typeKernelProcessID, kPlayerPID}));
    EXPECT_EQ(log[0].result, noErr);
    EXPECT_EQ(log[1].mode, 0x11);
    EXPECT_EQ(log[1].timeout, kAEDefaultTimeout);
    EXPECT_EQ(log[1].target, (AETarget{typeApplSignature, kPlayerSignature}));
    EXPECT_EQ(log[2].result, errAETimeout);

    // The receiver sees the same mode and time-out in the event's attributes.
    SInt32 timeout = 0, mode = 0;
    // fLastEvent is the third send's event, which reached the handler even though its reply came
    // too late; its time-out and send-mode attributes match what AESendMessage was given.
    EXPECT_EQ(AEGetAttributePtr(&fLastEvent, keyTimeoutAttr, typeSInt32, nullptr, &timeout, 4, nullptr),
              noErr);
    EXPECT_EQ(AEGetAttributePtr(&fLastEvent, keySendModeAttr, typeSInt32, nullptr, &mode, 4, nullptr), noErr);
    EXPECT_EQ(timeout, 120);
    EXPECT_EQ(mode, 0x13);
}
