// The capture point's alerts: each raised once when its condition begins and cleared once when
// it ends; the PBX's silence only counts during the working hours. And the status line.
#include "client/capture/capture_alerts.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvane {
namespace {

// Drives CaptureAlerts through tables of timed steps, and checks the text that captureStatusLine
// makes of a CaptureHealth. Each step may change the health, which then goes to update() with the
// step's own time, so no test waits on a real clock. Alerts and health live for a whole case, so a
// step builds on those before it, and its expected list holds only what changed at that moment.
// Steps must run in order, with times moving forward: those after midnight pass day 15.
QDateTime at(int hour, int minute, int day = 14) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

struct Step {
    QDateTime now;
    // Empty when only the clock moves; that alone can raise or clear an alert, as at 9:30 with 30
    // silent minutes counted from 9:00.
    std::function<void(CaptureHealth&)> edit;  // the state from the previous step on
    // Compared as an ordered list, so several changes in one step must come in the order update()
    // returns them. An empty list asserts that an alert still standing is not reported again.
    QStringList changes;                       // "+key" raised, "-key" cleared
};

QStringList run(CaptureAlerts& alerts, CaptureHealth& health, const Step& step) {
    // The check is needed because calling an empty std::function throws.
    if (step.edit) step.edit(health);
    QStringList out;
    for (const AlertChange& c : alerts.update(health, step.now))
        out << (c.raised ? QStringLiteral("+") : QStringLiteral("-")) + alertKey(c.kind);
    return out;
}

TEST(CaptureAlerts, EachAlertIsRaisedOnceAndClearedOnce) {
    const struct {
        const char* label;
        // Settings a case does not name keep their defaults, so its steps also show that those
        // raise nothing unexpected.
        AlertSettings settings;
        std::vector<Step> steps;
    } cases[] = {
        {"silence during the working hours, counted from going on line, then from the last call",
         {.silentMinutes = 30},
         {
             {at(9, 0), [](CaptureHealth& h) { h.onLine = true; }, {}},
             {at(9, 29), {}, {}},
             {at(9, 30), {}, {"+pbx-silent"}},
             {at(9, 45), {}, {}},
             {at(9, 46), [](CaptureHealth& h) { h.lastCall = at(9, 46); }, {"-pbx-silent"}},
             {at(10, 16), {}, {"+pbx-silent"}},
             // The working day ends: silence after it is no alert.
             {at(18, 0), {}, {"-pbx-silent"}},
             {at(23, 0), {}, {}},
         }},
        {"working hours across midnight",
         {.silentMinutes = 10, .workFrom = QTime(22, 0), .workTo = QTime(6, 0)},
         {
             {at(21, 0), [](CaptureHealth& h) { h.onLine = true; }, {}},
             {at(21, 59), {}, {}},
             {at(23, 0), {}, {"+pbx-silent"}},
             {at(5, 59, 15), {}, {}},
             {at(6, 0, 15), {}, {"-pbx-silent"}},
         }},
        {"off line: no silence alert",
         {.silentMinutes = 5},
         {
             {at(9, 0), [](CaptureHealth& h) { h.onLine = true; }, {}},
             {at(9, 10), {}, {"+pbx-silent"}},
             {at(9, 11), [](CaptureHealth& h) { h.onLine = false; }, {"-pbx-silent"}},
             {at(9, 30), {}, {}},
             // Back on line: counted afresh.
             {at(9, 31), [](CaptureHealth& h) { h.onLine = true; }, {}},
             {at(9, 36), {}, {"+pbx-silent"}},
         }},
        {"the server, the PMS file, the journal",
         {},
         {
             {at(9, 0), [](CaptureHealth& h) { h.onLine = true; }, {}},
             {at(9, 1), [](CaptureHealth& h) { h.serverDown = true; }, {"+server-down"}},
             {at(9, 2), [](CaptureHealth& h) { h.spooled = 12; }, {}},
             {at(9, 3), [](CaptureHealth& h) { h.pmsFailing = true; }, {}},  // not linked
             {at(9, 4), [](CaptureHealth& h) { h.pmsLinked = true; }, {"+pms-down"}},
             {at(9, 5), [](CaptureHealth& h) { h.journalFailing = true; }, {"+journal-failing"}},
             {at(9, 6),
              [](CaptureHealth& h) {
                  // Three conditions end in one step, so three clearings are expected from a
                  // single update(). The 12 spooled calls remain and still raise nothing.
                  h.serverDown = false;
                  h.pmsFailing = false;
                  h.journalFailing = false;
              },
              {"-server-down", "-pms-down", "-journal-failing"}},
         }},
        {"the spool and the disk at their thresholds",
         {.spoolCalls = 100, .diskFreeMb = 50},
         {
             {at(9, 0),
              [](CaptureHealth& h) {
                  // One below the limit; the next step's 100 raises the alert, so reaching the
                  // limit is enough.
                  h.spooled = 99;
                  // Exactly 50 MB (52428800 bytes) is not yet an alert, while one byte less is.
                  // The later -1 clears the alert instead of counting as less than 50 MB.
                  h.dataFreeBytes = 50LL * 1024 * 1024;
              },
              {}},
             {at(9, 1), [](CaptureHealth& h) { h.spooled = 100; }, {"+spool-growing"}},
             {at(9, 2), [](CaptureHealth& h) { h.dataFreeBytes -= 1; }, {"+disk-filling"}},
             {at(9, 3), [](CaptureHealth& h) { h.dataFreeBytes = -1; }, {"-disk-filling"}},
             {at(9, 4), [](CaptureHealth& h) { h.spooled = 0; }, {"-spool-growing"}},
         }},
        {"thresholds of 0 are off",
         {.spoolCalls = 0, .diskFreeMb = 0},
         {
             {at(9, 0),
              [](CaptureHealth& h) {
                  h.spooled = 100000;
                  // No space left at all, yet no alert, since the threshold is 0.
                  h.dataFreeBytes = 0;
              },
              {}},
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so that no raised alert or silence count carries over into the
        // next.
        CaptureAlerts alerts(c.settings);
        CaptureHealth health;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(run(alerts, health, c.steps[i]), c.steps[i].changes) << "step " << i;
    }
}

TEST(CaptureAlerts, TheStatusLineNamesEveryValue) {
    CaptureHealth h;
    EXPECT_EQ(captureStatusLine(h, {}),
              QStringLiteral("state=offline last-call=none spooled=0 unspooled=0 server=up pms=off "
                             "pms-backlog=0 journal=ok free-mb=unknown alerts=none"));
    h.onLine = true;
    h.lastCall = at(9, 41);
    h.spooled = 7;
    h.unspooled = 2;
    h.serverDown = true;
    h.pmsLinked = true;
    h.pmsFailing = true;
    h.pmsBacklog = 3;
    h.journalFailing = true;
    // Ten bytes over 5 MB still prints as free-mb=5: whole megabytes, rounded down.
    h.dataFreeBytes = 5LL * 1024 * 1024 + 10;
    // The alert keys come from the list passed in, joined by commas in its order; the empty list
    // above gives "none".
    EXPECT_EQ(captureStatusLine(h, {QStringLiteral("server-down"), QStringLiteral("pms-down")}),
              QStringLiteral("state=online last-call=2026-12-14T09:41:00 spooled=7 unspooled=2 "
                             "server=down pms=failing pms-backlog=3 journal=failing free-mb=5 "
                             "alerts=server-down,pms-down"));
}

}  // namespace
}  // namespace quorvane
