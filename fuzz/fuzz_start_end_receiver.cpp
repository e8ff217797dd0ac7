// The start/end receiver (see receiver_fuzzing.h for the input layout). Byte 0, bit 0: the call
// format ("Meredian 2", or a layout with a 4-digit year and a 12-hour marker). Besides the shared
// checks: every call is displayed just before it is delivered, and none is empty.
#include "receiver_fuzzing.h"

#include "capture/start_end_receiver.h"

#include <memory>

using namespace quorvane;

namespace {

TSetupDataRec startEndSettings(uint8_t format) {
    if ((format & 1) == 0) return fuzz::profileSettings(u"Meredian 2");
    // Columns: 1 kind | 3-8 ext | 10-16 trunk | 18-19 month | 21-22 day | 24-25 hour |
    // 27-28 minute | 29-30 am/pm | 32-33, 35-36, 38-39 duration | 41-58 phone | 60-63 year
    TSetupDataRec s;
    s.PBX = 3;
    CallFormatRec& f = s.CallFormat;
    f = CallFormatRec{};
    f.Ext = {3, 6};
    f.Trunk = {10, 7};
    f.Month = {18, 2};
    f.Day = {21, 2};
    f.Hour = {24, 2};
    f.Min = {27, 2};
    f.AmPm = {29, 2};
    f.dHour = {32, 2};
    f.DMin = {35, 2};
    f.dSec = {38, 2};
    f.Phone = {41, 18};
    f.Year = {60, 4};
    f.DurFactor = 1;
    f.TimeStyle24 = false;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    TSetupDataRec settings = startEndSettings(in.byte());
    fuzz::applySwitches(settings, in.byte(), in);
    const fuzz::FeedPlan plan = fuzz::readFeedPlan(in);
    const TariffKeyList keys = fuzz::fuzzKeys();
    auto make = [&] {
        return std::make_unique<StartEndReceiver>(settings, keys, fuzz::fixedClock());
    };

    const fuzz::Outcome outcome = fuzz::checkReceiver(make, plan);
    FUZZ_CHECK(outcome.displayed == outcome.delivered);
    for (const CallRec& c : outcome.delivered) FUZZ_CHECK(!isEmptyCall(c));
    return 0;
}
