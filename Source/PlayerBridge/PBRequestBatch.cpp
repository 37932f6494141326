/*
 * Keeps a stack of live batches threaded through gCurrent: each constructor pushes itself and
 * starts from the outer batch's spent ticks, slowest reply and cut-short count, and each
 * destructor pops itself and hands those values back. await routes every send through the
 * innermost batch, caps its wait at what the budget has left, and records how long it waited.
 * Batches must end in the reverse order of their construction.
 */
#include "Source/PlayerBridge/PBRequestBatch.h"

#include <algorithm>
#include <limits>

#include "platform/AppleEvents/AEDataModel.h"
#include "platform/Carbon/TickClock.h"

namespace {

// The innermost live batch, or null; each batch's mOuter holds the one it replaced.
PBRequestBatch* gCurrent = nullptr;

}  // namespace

PBRequestBatch::PBRequestBatch()
    : mOuter(gCurrent),
      mUnanswered(gCurrent && gCurrent->unanswered()),
      mWaited(gCurrent ? gCurrent->mWaited : 0),
      mSlowestReply(gCurrent ? gCurrent->mSlowestReply : 0),
      mCutShort(gCurrent ? gCurrent->mCutShort : 0) {
    gCurrent = this;
}

PBRequestBatch::~PBRequestBatch() {
    gCurrent = mOuter;
    if (!mOuter) return;
    mOuter->mWaited = mWaited;
    mOuter->mSlowestReply = mSlowestReply;
    mOuter->mCutShort = mCutShort;
    // This only sets the flag, so an outer batch never becomes answered again.
    if (mUnanswered) mOuter->noteUnanswered();
}

void PBRequestBatch::noteWaited(UInt32 ticks, bool answered) {
    // Saturates at kBudgetTicks without overflowing: with mWaited 100 and ticks 30, 30 >= 20 gives
    // 120, not 130.
    mWaited = ticks >= kBudgetTicks - mWaited ? kBudgetTicks : mWaited + ticks;
    if (answered && ticks > mSlowestReply) mSlowestReply = ticks;
}

PBRequestBatch* PBRequestBatch::current() {
    return gCurrent;
}

OSStatus PBRequestBatch::await(SInt32 timeoutTicks, const std::function<OSStatus(SInt32 ticks)>& send) {
    PBRequestBatch* batch = current();
    if (!batch) return send(timeoutTicks);
    if (batch->unanswered()) return errAETimeout;
    if (!batch->maySend()) {
        batch->noteCutShort();
        return errAETimeout;
    }
    // The default time-out, and none, are longer than any budget.
    const SInt32 own = timeoutTicks < 0 ? std::numeric_limits<SInt32>::max() : timeoutTicks;
    // With 90 ticks already spent and a time-out of 120, the send gets 30.
    const SInt32 ticks = std::min<SInt32>(own, static_cast<SInt32>(batch->remainingTicks()));
    const UInt32 start = TickCount();
    const OSStatus err = send(ticks);
    // Unsigned subtraction still gives the elapsed ticks if TickCount wraps between the two reads.
    batch->noteWaited(TickCount() - start, err != errAETimeout);
    // Only a request that had its whole time-out tells that the player does not answer.
    if (err == errAETimeout) {
        // ticks < own means the budget, not the request's own time-out, ended the wait.
        if (ticks < own)
            batch->noteCutShort();
        else
            batch->noteUnanswered();
    }
    return err;
}
