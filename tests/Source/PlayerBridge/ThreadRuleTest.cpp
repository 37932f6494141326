// The bridge's thread rule ("Main thread only") is checked in debug builds: a send from another
// thread stops the process, naming the send and the thread, before anything is sent.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "Source/PlayerBridge/PlayerBridge.h"
#include "Source/PlayerBridge/PlayerLocator.h"

namespace {

TEST(ThreadRuleDeathTest, ASendFromAnotherThreadStopsNamingTheSendAndTheThread) {
#ifdef NDEBUG
    GTEST_SKIP() << "release builds check no thread";
#else
    // The child runs this test alone from the start, so no other thread is forked with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        void (*send)();
        const char* function;
    } cases[] = {
        {"a command", [] { PlayerBridge::sharedInstance().nextTrack(); }, "sendWithoutReply"},
        {"a read", [] { (void)PlayerBridge::sharedInstance().playerVolume(); }, "awaitReply"},
    };
    for (const auto& c : cases) {
        const std::string expected = std::string("Main thread only: ") + c.function +
                                     " \\(.*PBAppleEventObject\\.cpp:[0-9]+\\) was called from thread "
                                     "[0-9]+ \"bridge sender\"";
        EXPECT_DEATH(
            {
                const ScopedPlayerProcessLookup player([] { return SInt32{4242}; });
                std::thread sender([&c] {
                    pthread_setname_np(pthread_self(), "bridge sender");
                    c.send();
                });
                sender.join();
            },
            expected)
            << c.name;
    }
#endif
}

}  // namespace
