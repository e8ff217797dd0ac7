// The wait after failed logins: free failures, doubling per name and peer up to their caps,
// forgetting after quiet time, a success clearing the name only, a bounded table.
#include "server/login_throttle.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(LoginThrottleTest, WaitsGrowPerNameAndPeerUpToTheirCaps) {
    qint64 now = 1000000;
    LoginThrottleRules rules;
    rules.peerFreeFailures = 5;  // the same steps for both, with their own caps
    LoginThrottle throttle(rules, [&] { return now; });
    const QString peer = QStringLiteral("192.0.2.7");
    // Five failures (by default for a name) cost nothing; then 1 s, 2 s, 4 s, ... from the last
    // failure.
    const struct {
        int failures;
        qint64 nameWait;  // for the name, from another peer
        qint64 peerWait;  // from the peer, for another name
    } steps[] = {
        {1, 0, 0},           {5, 0, 0},           {6, 1000, 1000},    {7, 2000, 2000},
        {8, 4000, 4000},     {10, 16000, 16000},  {11, 30000, 32000}, {14, 30000, 256000},
        {15, 30000, 300000}, {40, 30000, 300000},
    };
    int done = 0;
    for (const auto& s : steps) {
        for (; done < s.failures; ++done) throttle.failed(QStringLiteral("Admin"), peer);
        SCOPED_TRACE(s.failures);
        EXPECT_EQ(throttle.waitMs(QStringLiteral("aDMIN"), QStringLiteral("198.51.100.1")),
                  s.nameWait);
        EXPECT_EQ(throttle.waitMs(QStringLiteral("Clerk"), peer), s.peerWait);
    }
    EXPECT_EQ(throttle.waitMs(QStringLiteral("Clerk"), QStringLiteral("198.51.100.1")), 0);
    // Waits run from the last failure.
    now += 29000;
    EXPECT_EQ(throttle.waitMs(QStringLiteral("Admin"), {}), 1000);
    now += 1000;
    EXPECT_EQ(throttle.waitMs(QStringLiteral("Admin"), {}), 0);
    // A success clears the name, not the peer: logging in to an account of one's own buys no
    // more guesses at another from the same address.
    throttle.succeeded(QStringLiteral("ADMIN"));
    throttle.failed(QStringLiteral("Admin"), {});
    EXPECT_EQ(throttle.waitMs(QStringLiteral("Admin"), {}), 0);
    EXPECT_GT(throttle.waitMs(QStringLiteral("Clerk"), peer), 0);
    // Quiet for the forget time: a fresh start.
    now += throttle.rules().forgetAfterMs;
    EXPECT_EQ(throttle.waitMs(QStringLiteral("Clerk"), peer), 0);
    throttle.failed(QStringLiteral("Clerk"), peer);
    EXPECT_EQ(throttle.waitMs(QStringLiteral("Clerk"), peer), 0);
}

TEST(LoginThrottleTest, RemembersABoundedNumberOfNames) {
    qint64 now = 0;
    LoginThrottleRules rules;
    rules.maxEntries = 3;
    rules.nameFreeFailures = 0;
    LoginThrottle throttle(rules, [&] { return now; });
    for (int i = 0; i < 10; ++i) {
        ++now;
        throttle.failed(QStringLiteral("name") + QString::number(i), {});
    }
    // The newest names are kept, the stalest forgotten.
    EXPECT_GT(throttle.waitMs(QStringLiteral("name9"), {}), 0);
    EXPECT_GT(throttle.waitMs(QStringLiteral("name7"), {}), 0);
    EXPECT_EQ(throttle.waitMs(QStringLiteral("name0"), {}), 0);
}

}  // namespace
}  // namespace quorvane
