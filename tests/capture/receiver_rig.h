// The receiver tests' common rig: a receiver of any of the three kinds wired to lists of the
// calls it displays and delivers and the lines it reports, reading the test clock; writing a
// field into a test line; the international key the classification tests use; feeding bytes
// one at a time.
#pragma once

#include "capture_test_support.h"

#include "capture/access_codes.h"

#include "common/call_rec.h"
#include "common/setup_data.h"
#include "tariff/tariff_keys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

namespace quorvane::test {

// Writes text into line at column (counted from 1); it must fit in width.
inline void place(QByteArray& line, int column, int width, const char* text) {
    const QByteArray t(text);
    ASSERT_LE(t.size(), width) << text;
    line.replace(column - 1, t.size(), t);
}

// Key 7: international numbers starting with 966, at 2 units.
inline TariffKey internationalKey966() {
    TariffKey intl;
    intl.Key_id = 7;
    intl.Key_Type = kCallInternational;
    intl.Key_Code = QStringLiteral("966");
    intl.Cost = Money::fromUnits(2);
    return intl;
}

// Feeds bytes one byte per call, as a slow serial line delivers them.
template <class Receiver>
void feedBytewise(Receiver& receiver, QByteArrayView bytes) {
    for (const char ch : bytes) receiver.feed(QByteArrayView(&ch, 1));
}

template <class Receiver>
struct CollectingRig {
    // extra goes between the keys and the clock: the fixed receiver's access codes, none when
    // not given.
    template <class... Extra>
    explicit CollectingRig(const TSetupDataRec& settings, const TariffKeyList& keys = {},
                           Extra&&... extra)
        : keyList(keys), receiver(make(settings, keyList, std::forward<Extra>(extra)...)) {
        receiver.setDisplayHandler([this](const CallRec& c) { displayed.push_back(c); });
        receiver.setDeliverHandler([this](const CallRec& c) { delivered.push_back(c); });
        receiver.setReportHandler([this](const QString& r) { reports.append(r); });
    }
    // The receiver reads the settings at every record, so they must outlive the rig.
    template <class... Extra>
    explicit CollectingRig(TSetupDataRec&&, const TariffKeyList& = {}, Extra&&...) = delete;
    // The handlers point into the rig.
    CollectingRig(const CollectingRig&) = delete;
    CollectingRig& operator=(const CollectingRig&) = delete;

    TariffKeyList keyList;
    Receiver receiver;
    std::vector<CallRec> displayed;
    std::vector<CallRec> delivered;
    QStringList reports;

private:
    template <class... Extra>
    static Receiver make(const TSetupDataRec& settings, const TariffKeyList& keys,
                         Extra&&... extra) {
        if constexpr (sizeof...(Extra) == 0 &&
                      std::is_constructible_v<Receiver, const TSetupDataRec&, const TariffKeyList&,
                                              AccessCodeTable, Clock>)
            return Receiver(settings, keys, AccessCodeTable{}, fixedClock());
        else
            return Receiver(settings, keys, std::forward<Extra>(extra)..., fixedClock());
    }
};

}  // namespace quorvane::test
