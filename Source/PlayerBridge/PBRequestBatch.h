// The requests of one refresh or command. A player that stops answering, or answers slowly,
// would leave every request waiting up to its whole time-out; a batch instead has one budget of
// waiting, a request's time-out: each request waits at most what is left of it, and once it is
// spent (by slow replies) the batch's later requests fail at once, as a time-out does. A request
// that waits its whole time-out without a reply leaves the batch unanswered: the player is taken
// as not answering. One whose wait the budget cut short is only cut short: the player may well
// answer it in a batch of its own. So is one not sent because what is left of the budget would
// not cover the slowest reply of the batch so far: a player answers one request at a time, and
// one abandoned half-way would still hold it when the next batch asks. Batches nest; an inner
// batch starts from its outer one's spent budget and passes back what it spent. Outside a batch
// every request waits as it always does. Main thread only.
#pragma once

#include <functional>

#include "platform/Carbon/MacTypes.h"

class PBRequestBatch {
public:
    // The waiting a batch may spend, in ticks: one request's time-out.
    static constexpr UInt32 kBudgetTicks = 120;

    PBRequestBatch();
    ~PBRequestBatch();
    PBRequestBatch(const PBRequestBatch&) = delete;
    PBRequestBatch& operator=(const PBRequestBatch&) = delete;

    // A request of this batch went without a reply for its whole time-out, or a wait beside
    // the requests did (noteUnanswered).
    bool unanswered() const { return mUnanswered; }
    // The budget is spent: later requests are cut short without reaching the player.
    bool spent() const { return mWaited >= kBudgetTicks; }
    // Ticks the batch's next request may still wait.
    UInt32 remainingTicks() const { return spent() ? 0 : kBudgetTicks - mWaited; }
    // The next request is worth sending: what is left covers the slowest reply so far.
    bool maySend() const { return !spent() && remainingTicks() >= mSlowestReply; }
    // Requests so far cut short by the budget, in this batch and those around and inside it.
    unsigned cutShort() const { return mCutShort; }

    // Sends one request as a request of the batch in force: `send` is handed the ticks it may
    // wait, its own time-out or what is left of the budget when that is less, and answers the
    // send's status. In a batch left unanswered, or when what is left would not cover the
    // batch's slowest reply so far, nothing is sent: errAETimeout at once. Only a request that
    // waited its own whole time-out leaves the batch unanswered; one the budget cut short is
    // counted so. Outside a batch the request waits its time-out as it is.
    static OSStatus await(SInt32 timeoutTicks, const std::function<OSStatus(SInt32 ticks)>& send);

    // For the bridge's sends: the batch in force, or null.
    static PBRequestBatch* current();
    void noteUnanswered() { mUnanswered = true; }
    void noteCutShort() { ++mCutShort; }
    // A request of the batch waited this long; `answered`: and had its reply.
    void noteWaited(UInt32 ticks, bool answered);

private:
    PBRequestBatch* mOuter;
    bool mUnanswered;
    UInt32 mWaited;
    UInt32 mSlowestReply;
    unsigned mCutShort;
};
