// The fixed-position receiver (see receiver_fuzzing.h for the input layout). Byte 0: bits 0-3
// the call format (modulo 10: the nine built-in profiles, "General" reading one line per record,
// then a test layout with access code and code columns); bits 4-5 the lines per record (0: the
// format's own, else 1-3); bits 6-7 the PBX type (0: the format's own, else 0, 1 (start and end
// records paired) or 8). Besides the shared checks: outside start/end pairing every displayed
// call is delivered, and none is empty.
#include "receiver_fuzzing.h"

#include "capture/access_codes.h"
#include "capture/fixed_receiver.h"

#include <memory>

using namespace quorvane;

namespace {

TSetupDataRec fixedSettings(uint8_t format) {
    // The built-in profiles in their fixed order, then a test layout of its own.
    const PbxProfileList& profiles = builtInPbxProfiles();
    const int index = (format & 0x0F) % int(profiles.size() + 1);
    TSetupDataRec s;
    if (index < profiles.size()) {
        s = fuzz::profileSettings(profiles[index].name);
        // "General" leaves the line count 0, which completes no record.
        if (s.LineCount == 0) s.LineCount = 1;
    } else {
        // Columns: 1 kind | 3-6 ext | 8-10 condition | 11-13 trunk | 15-30 phone | 32-33 day |
        // 35-36 month | 38-39 hour | 41-42 minute | 43-44 am/pm | 46-47, 49-50, 52-53 duration
        // | 55-57 access code | 59-64 code a | 66-69 code b | 71-72 year
        s.PBX = 0;
        s.LineCount = 1;
        CallFormatRec& f = s.CallFormat;
        f = CallFormatRec{};
        f.Ext = {3, 4};
        f.Condition_Code = {8, 3};
        f.Trunk = {11, 3};
        f.Phone = {15, 16};
        f.Day = {32, 2};
        f.Month = {35, 2};
        f.Hour = {38, 2};
        f.Min = {41, 2};
        f.AmPm = {43, 2};
        f.dHour = {46, 2};
        f.DMin = {49, 2};
        f.dSec = {52, 2};
        f.AccessCode = {55, 3};
        f.Code_a = {59, 6};
        f.Code_b = {66, 4};
        f.Year = {71, 2};
        f.DurFactor = 1;
        f.TimeStyle24 = true;
    }
    if (const int lines = (format >> 4) & 3; lines != 0) s.LineCount = lines;
    static const int32_t kPbx[] = {0, 0, 1, 8};
    if (const int pbx = format >> 6; pbx != 0) s.PBX = kPbx[pbx];
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    TSetupDataRec settings = fixedSettings(in.byte());
    fuzz::applySwitches(settings, in.byte(), in);
    const fuzz::FeedPlan plan = fuzz::readFeedPlan(in);
    const TariffKeyList keys = fuzz::fuzzKeys();
    const AccessCodeTable codes{{12, 301}, {345, 302}};
    auto make = [&] {
        return std::make_unique<FixedReceiver>(settings, keys, codes, fuzz::fixedClock());
    };

    const fuzz::Outcome outcome = fuzz::checkReceiver(make, plan);
    if (settings.PBX != 1) {
        FUZZ_CHECK(outcome.displayed == outcome.delivered);
        for (const CallRec& c : outcome.delivered) FUZZ_CHECK(!isEmptyCall(c));
    }
    return 0;
}
