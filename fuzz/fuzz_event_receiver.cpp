// The event-style receiver (see receiver_fuzzing.h for the input layout). Byte 0, bit 0: the
// call format ("Meredian 1", or the columns of its header lines with the duration fields unset).
// Besides the shared checks: every call is displayed just before it is delivered, and none is
// empty.
#include "receiver_fuzzing.h"

#include "capture/event_receiver.h"

#include <memory>

using namespace quorvane;

namespace {

TSetupDataRec eventSettings(uint8_t format) {
    if ((format & 1) == 0) return fuzz::profileSettings(u"Meredian 1");
    // Header columns: 12-13 day | 15-16 month | 18-19 year | 23-24 hour | 26-27 minute |
    // 40-42 ext | 57-60 trunk
    TSetupDataRec s;
    s.PBX = 2;
    CallFormatRec& f = s.CallFormat;
    f = CallFormatRec{};
    f.Day = {12, 2};
    f.Month = {15, 2};
    f.Year = {18, 2};
    f.Hour = {23, 2};
    f.Min = {26, 2};
    f.Ext = {40, 3};
    f.Trunk = {57, 4};
    f.TimeStyle24 = true;
    f.DurFactor = 1;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    TSetupDataRec settings = eventSettings(in.byte());
    fuzz::applySwitches(settings, in.byte(), in);
    const fuzz::FeedPlan plan = fuzz::readFeedPlan(in);
    const TariffKeyList keys = fuzz::fuzzKeys();
    auto make = [&] { return std::make_unique<EventReceiver>(settings, keys, fuzz::fixedClock()); };

    const fuzz::Outcome outcome = fuzz::checkReceiver(make, plan);
    FUZZ_CHECK(outcome.displayed == outcome.delivered);
    for (const CallRec& c : outcome.delivered) FUZZ_CHECK(!isEmptyCall(c));
    return 0;
}
