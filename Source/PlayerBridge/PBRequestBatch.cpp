#include "Source/PlayerBridge/PBRequestBatch.h"

namespace {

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
    if (mUnanswered) mOuter->noteUnanswered();
}

void PBRequestBatch::noteWaited(UInt32 ticks, bool answered) {
    mWaited = ticks >= kBudgetTicks - mWaited ? kBudgetTicks : mWaited + ticks;
    if (answered && ticks > mSlowestReply) mSlowestReply = ticks;
}

PBRequestBatch* PBRequestBatch::current() {
    return gCurrent;
}
