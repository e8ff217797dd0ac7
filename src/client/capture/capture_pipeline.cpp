// CapturePipeline: going on and off line and the way of every call.
#include "capture_pipeline.h"

#include "client/remote_data_access.h"
#include "tariff/classify.h"

#include <QDir>
#include <QHostInfo>
#include <QStorageInfo>
#include <QTextStream>

namespace quorvane {

namespace {

// Takes a capture on and off line and carries each call from raw bytes to its sinks. start()
// prepares the printer, receiver, PMS export, spool, store, keys and costing and opens the port
// last; replay() uses the same start without a port. onBytes() writes the journal and feeds the
// receiver, which calls deliverCall() to filter, cost and hand on the call through m_sinks.
// flushStore() then sends what the store holds, and a timer repeats this while something waits.
// Bytes can arrive while the receiver is still busy, so stopping is put off until its pass has
// ended.
struct ReceiverNames {
    const char* window;
    const char* calls;
    const char* keys;
    const char* db2;
};

const ReceiverNames& namesOf(ReceiverKind kind) {
    static const ReceiverNames names[] = {
        {"FormReceiver", "Form_ReceiverCalls", "Form_ReceiverKeys", "Form_Receiverdb2"},
        {"FormReceiver2", "Form_Receiver_2Calls", "Form_Receiver_2Keys", "Form_Receiver_2db2"},
        {"FormReceiver3", "Form_Receiver_3Calls", "Form_Receiver_3Keys", "Form_Receiver_3db2"},
    };
    // The value of the kind less one picks the row, so the values must run from 1 to 3 in the
    // order of the table; anything else would read outside it.
    return names[int(kind) - 1];
}

const QString kKeysSql =
    QStringLiteral("Select * From Table_01 Order By Key_type, Key_code;") + QLatin1Char('\n');
const QString kDb2Sql = QStringLiteral("select * from Table_02");

// The spool ids' station: the configured name, else the host name.
QString stationOf(const CaptureOptions& options) {
    if (!options.station.isEmpty()) return options.station;
    const QString host = QHostInfo::localHostName();
    return host.isEmpty() ? QStringLiteral("capture") : host;
}

QString bi(Language language, const QString& arabic, const QString& english) {
    return language == Language::Arabic ? arabic : english;
}

}  // namespace

// The costing engine's data access over the current connection (the connection is replaced
// when the link is made again, so it is looked up at every use).
class CapturePipeline::LinkDataAccess final : public DataAccess {
public:
    explicit LinkDataAccess(CaptureLink& link) : m_link(link) {}
    Result<DataSet> openDataSet(const QString& provider, const QString& sql) override {
        return with<DataSet>([&](DataAccess& d) { return d.openDataSet(provider, sql); });
    }
    Result<QVariant> DLookup(const QString& t, const QString& f, const QString& c) override {
        return with<QVariant>([&](DataAccess& d) { return d.DLookup(t, f, c); });
    }
    Result<qint64> DCount(const QString& t, const QString& c) override {
        return with<qint64>([&](DataAccess& d) { return d.DCount(t, c); });
    }
    Result<QVariant> DSum(const QString& t, const QString& f, const QString& c) override {
        return with<QVariant>([&](DataAccess& d) { return d.DSum(t, f, c); });
    }
    Result<QVariant> DMax(const QString& t, const QString& f, const QString& c) override {
        return with<QVariant>([&](DataAccess& d) { return d.DMax(t, f, c); });
    }
    Result<QVariant> DMin(const QString& t, const QString& f, const QString& c) override {
        return with<QVariant>([&](DataAccess& d) { return d.DMin(t, f, c); });
    }
    Status Exec(const QString& sql) override {
        // Does the steps of with() by hand, because the answer is a Status and not a Result.
        RemoteData* remote = m_link.remote();
        if (!remote) return Status::failure(notConnectedText());
        RemoteDataAccess access(*remote);
        return access.Exec(sql);
    }
    Result<QString> Get_Next_ID(const QString& t, const QString& f, const QString& c) override {
        return with<QString>([&](DataAccess& d) { return d.Get_Next_ID(t, f, c); });
    }

private:
    // Runs one call on a RemoteDataAccess that lives only for that call, so nothing keeps pointing
    // to a connection that a reconnect has replaced. Without a connection f is not run and the
    // caller gets a failure.
    template <typename T, typename F>
    Result<T> with(F&& f) {
        RemoteData* remote = m_link.remote();
        if (!remote) return Result<T>::failure(notConnectedText());
        RemoteDataAccess access(*remote);
        return f(access);
    }
    CaptureLink& m_link;
};

// The spool's and the journal's initialisers read m_options and m_clock. Members are initialised
// in the order of their declaration, not of this list, so those two must stay declared before
// m_spool and m_journal.
CapturePipeline::CapturePipeline(TSetupDataRec& settings, CaptureLink& link,
                                 CaptureReporter& reporter, CaptureOptions options,
                                 std::unique_ptr<CapturePort> port, Clock clock)
    : m_settings(settings),
      m_link(link),
      m_reporter(reporter),
      m_options(std::move(options)),
      m_clock(clock ? std::move(clock) : Clock(systemNow)),
      m_port(std::move(port)),
      m_data(std::make_unique<LinkDataAccess>(link)),
      m_spool(m_options.dataDir + QStringLiteral("Spool"), stationOf(m_options)),
      m_journal(m_options.dataDir + QStringLiteral("Raw"), m_clock) {
    // A pipeline without a port can still replay; only portStep() refuses.
    if (m_port) {
        connect(m_port.get(), &CapturePort::dataReceived, this, &CapturePipeline::onBytes);
        connect(m_port.get(), &CapturePort::linkLost, this, &CapturePipeline::onLinkLost);
    }
    m_retry.setInterval(m_options.retryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &CapturePipeline::retryHeldBack);
    m_liveRows.setRowCount(m_settings.GRowCount);
}

CapturePipeline::~CapturePipeline() {
    if (m_onLine) stop();
}

// A PBX type other than 2 and 3, 0 included, gets the fixed-position receiver.
ReceiverKind CapturePipeline::receiverKindOf(int32_t pbx) {
    switch (pbx) {
        case 2: return ReceiverKind::EventStyle;
        case 3: return ReceiverKind::StartEnd;
        default: return ReceiverKind::FixedPosition;
    }
}

QString CapturePipeline::receiverName() const {
    return QString::fromLatin1(namesOf(m_kind).window);
}

QString CapturePipeline::errorPrefix() const {
    return m_kind == ReceiverKind::FixedPosition ? QStringLiteral("GoOnline1: ") : QString();
}

// The store's count includes the calls it keeps in memory. Before there is a store, only an open
// spool can be counted.
qsizetype CapturePipeline::spooledCount() const {
    if (m_store) return m_store->pendingCount();
    return m_spool.isOpen() ? m_spool.pendingCount() : 0;
}

CaptureHealth CapturePipeline::health() const {
    CaptureHealth h;
    h.onLine = m_onLine;
    h.lastCall = m_lastCall;
    h.spooled = spooledCount();
    h.unspooled = m_store ? m_store->unspooledCount() : 0;
    h.serverDown = m_store && m_store->linkDown();
    h.pmsLinked = m_pmsSink != nullptr;
    h.pmsFailing = m_pmsSink && m_pmsSink->failing();
    h.pmsBacklog = m_pmsSink ? m_pmsSink->heldBack() : 0;
    // This is the flag that onBytes() sets on a failed append, so it goes back to false only with
    // a later append that works or a new start.
    h.journalFailing = m_journalReported;
    const QStorageInfo storage(m_options.dataDir);
    if (storage.isValid()) h.dataFreeBytes = storage.bytesAvailable();
    return h;
}

// The tests are independent: an incoming call of duration 0 passes only with both SaveZeroDur and
// SaveIncoming set. National and international calls are held back only by the duration test.
bool CapturePipeline::passesFilters(const CallRec& call, const TSetupDataRec& settings) {
    if (call.Dur == 0 && !settings.SaveZeroDur) return false;
    if (call.CallType == kCallIncoming && !settings.SaveIncoming) return false;
    if ((call.CallType == kCallInternal || call.CallType == kCallLocal) && !settings.SaveLocal)
        return false;
    return true;
}

QString CapturePipeline::currencyText(Money cost) {
    return cost.toFixed(2);
}

QString CapturePipeline::captureLogLine(const CallRec& call, Money cost,
                                        const std::function<QString(QDate)>& shortDate) {
    const QDate day = call.Date.date();
    const QString date = shortDate ? shortDate(day) : day.toString(Qt::ISODate);
    return QStringLiteral("  Ext :") + QString::number(call.Ext) + QStringLiteral("  Date :") +
           date + QStringLiteral("  Time :") + QString::number(callTimeOf(call)) +
           QStringLiteral("  Dur. :") + QString::number(call.Dur) + QStringLiteral("  Trunk :") +
           QString::number(call.Trunk) + QStringLiteral("  phone :") + call.Phone +
           QStringLiteral("  Cost :") + currencyText(cost);
}

// Longer texts are cut and shorter ones filled up, so a line is always 73 characters: 63 for the
// columns and the leading blank, 10 for the gaps. The widths must match the header given to the
// printer's LineSink in start().
QString CapturePipeline::printerLine(const CallRec& call) {
    const QStringList cells = liveRowTexts(call, TSetupDataRec{});
    const auto col = [](const QString& text, int width) {
        return text.left(width).leftJustified(width, u' ');
    };
    // The header's columns: day 10, time 5, extension 9, trunk 5, phone 25, duration 8.
    return u' ' + col(cells[0], 10) + QStringLiteral("  ") + col(cells[1], 5) +
           QStringLiteral("  ") + col(cells[2], 9) + QStringLiteral("  ") + col(cells[3], 5) +
           QStringLiteral("  ") + col(cells[4], 25) + QStringLiteral("  ") + col(cells[5], 8);
}

// Loads what a session needs, in an order that matters: the spool is open before the store is made
// on it, and the keys are read before the costing starts. The first failure ends it and start()
// reports the error; costing rules that cannot be read do not count as one.
Status CapturePipeline::loadStep(ReceiverKind kind) {
    const ReceiverNames& names = namesOf(kind);
    QList<PmsCallRow> heldBack;
    // Rows the old sink still holds are taken out before it is destroyed, and handed to the new
    // one below.
    if (m_pmsSink) heldBack = m_pmsSink->takeBacklog();
    m_pmsSink.reset();
    if (m_settings.LinkToPms) {
        // The start/end receiver shows the cost of every call it exports.
        std::function<void(Money)> costShown;
        if (kind == ReceiverKind::StartEnd)
            costShown = [this](Money cost) { m_reporter.info(currencyText(cost)); };
        m_pmsSink = std::make_unique<PmsSink>(
            m_pms, m_settings.PmsDataFile, m_options.dataDir + QStringLiteral("Spool/pms.backlog"),
            m_reporter, std::move(costShown));
        m_pmsSink->adoptBacklog(std::move(heldBack));
        if (Status s = m_pmsSink->open(); !s) {
            m_pmsSink.reset();
            return s;
        }
    }
    RemoteData* remote = m_link.remote();
    if (!remote) return Status::failure(notConnectedText());
    // Only the access codes are taken from this data set; start() gives them to the fixed-position
    // receiver afterwards.
    ClientDataSet db2;
    if (Status s = remote->OpenRemoteDataSet(db2, QString::fromLatin1(names.db2), kDb2Sql); !s)
        return s;
    Result<AccessCodeTable> codes = accessCodesFromDataSet(db2.toDataSet());
    if (!codes) return Status::failure(codes.error());
    m_accessCodes = std::move(*codes);

    // closeAll() leaves the spool open, so a later going on line finds it open and does not repeat
    // its warnings.
    if (!m_spool.isOpen()) {
        if (Status s = m_spool.open(); !s) return s;
        for (const QString& warning : m_spool.warnings()) m_reporter.note(warning);
    }
    // Calls an earlier going on line kept in memory (the spool could not take them) go with
    // the new store.
    QList<SpooledCall> unspooled;
    if (m_store) {
        // The old store first tries to move its calls to disk; only what the spool still refuses
        // travels on in memory. This must happen before m_store is assigned, which destroys the
        // old store.
        m_store->spoolUnspooled();
        unspooled = m_store->takeUnspooled();
    }
    m_store = std::make_unique<CallStore>(m_link, m_spool, QString::fromLatin1(names.calls));
    m_store->adoptUnspooled(std::move(unspooled));
    // Made again with each store, because the previous sink was built on the store just replaced.
    m_storeSink =
        std::make_unique<StoreSink>(*m_store, m_reporter, receiverName() + QStringLiteral(": "));
    if (Status s = m_store->open(); !s) return s;

    if (Status s = readKeys(*remote); !s) return s;
    m_costing = std::make_unique<CostingEngine>(*m_data, m_settings, m_options.language);
    // The costing rules are read once here. Without them every cost is 0: said once (as an
    // error when costs go to the PMS file), instead of asking the server again at every call.
    const Status rules = m_costing->InitCosting();
    m_costingReady = bool(rules);
    m_costReported = false;
    if (!rules) {
        const QString text = QStringLiteral("Calls are costed 0: ") + rules.error();
        if (m_settings.LinkToPms)
            m_reporter.error(text);
        else
            m_reporter.note(text);
    }
    return {};
}

// A failed read returns before m_keys is touched, so the receivers go on with the keys they had.
// m_kind has to be set before, as it chooses the provider.
Status CapturePipeline::readKeys(RemoteData& remote) {
    ClientDataSet keys;
    if (Status s =
            remote.OpenRemoteDataSet(keys, QString::fromLatin1(namesOf(m_kind).keys), kKeysSql);
        !s)
        return s;
    Result<TariffKeyList> list = TariffKeyList::fromDataSet(keys.toDataSet());
    if (!list) return Status::failure(list.error());
    // Assigned in place: the receivers hold a reference to m_keys.
    m_keys = std::move(*list);
    m_keysStale = false;
    m_keysReported = false;
    return {};
}

// Both early returns leave m_keysStale set, so the next bytes try again. A failure is noted once,
// until a read succeeds and readKeys() clears the flag.
void CapturePipeline::refreshKeys() {
    // While the server cannot be reached the calls are spooled; the keys are read once it
    // answers again.
    if (m_store && m_store->linkDown()) return;
    RemoteData* remote = m_link.remote();
    const Status read = remote ? readKeys(*remote) : Status::failure(notConnectedText());
    if (!read) {
        if (!m_keysReported) {
            m_keysReported = true;
            m_reporter.note(receiverName() +
                            QStringLiteral(": the tariff keys could not be read again: ") +
                            read.error());
        }
        return;
    }
    // The costing looks key groups up once per key: a changed group is read again.
    if (m_costing) m_costingReady = bool(m_costing->InitCosting());
}

// Runs after loadStep(), so the store and the sinks exist before the port can hand over bytes.
// When it fails halfway, with the port already open, start() undoes it through closeAll().
Status CapturePipeline::portStep(ReceiverKind kind) {
    if (!m_port) return Status::failure(QStringLiteral("no port to capture from"));
    // The settings are applied before open().
    ConfigurePort(*m_port, m_settings.CommSetup);
    m_port->setSerialDevices(m_options.serialDevices);
    if (Status s = m_port->open(); !s) return s;
    if (m_options.diagnosticLog && kind != ReceiverKind::EventStyle) {
        if (Status s = m_diagnostic.open(m_options.dataDir + QStringLiteral("PBX.Tx11t")); !s)
            return s;
        m_receiver->setLog(&m_diagnostic);
    } else {
        // Receivers are kept from one session to the next, so the log of an earlier one has to be
        // taken away explicitly.
        m_receiver->setLog(nullptr);
    }
    return {};
}

bool CapturePipeline::goOnLine() {
    if (m_onLine) return true;
    return start(true);
}

// Brings the capture on line, with the port or, for replay(), without it. Errors are reported
// here, and callers only learn that it failed. Each failing step closes what was opened for the
// session before it.
bool CapturePipeline::start(bool withPort) {
    m_kind = receiverKindOf(m_settings.PBX);
    m_printerSink.reset();
    if (m_settings.OnlinePrint) {
        m_printerSink = std::make_unique<LineSink>(
            m_options.printerDevice, QStringLiteral("the printer"),
            [](const DeliveredCall& c) { return printerLine(c.call).toLatin1() + "\r\n"; },
            m_reporter,
            " Date        Time   Ext.       Trunk  Phone                      Dur.\r\n"
            " ==========  =====  =========  =====  =========================  ========\r\n",
            "\x0c\r\n");
        // Nothing else has been opened yet, so a printer that fails needs no further closing.
        if (Status s = m_printerSink->open(); !s) {
            m_printerSink.reset();
            m_reporter.error(s.error());
            return false;
        }
    }
    // The receiver, made at its first going on line; reading starts afresh.
    switch (m_kind) {
        case ReceiverKind::EventStyle:
            // The receiver stays alive between sessions and is only reset, which drops what was
            // half read when the last one ended.
            if (!m_event) m_event = std::make_unique<EventReceiver>(m_settings, m_keys, m_clock);
            m_event->reset();
            m_receiver = m_event.get();
            break;
        case ReceiverKind::StartEnd:
            if (!m_startEnd)
                m_startEnd = std::make_unique<StartEndReceiver>(m_settings, m_keys, m_clock);
            m_startEnd->reset();
            m_receiver = m_startEnd.get();
            break;
        case ReceiverKind::FixedPosition:
            // Made with an empty code table, because the codes are read only in loadStep(); they
            // are set below once it has succeeded.
            if (!m_fixed)
                m_fixed =
                    std::make_unique<FixedReceiver>(m_settings, m_keys, AccessCodeTable{}, m_clock);
            m_fixed->reset();
            m_receiver = m_fixed.get();
            break;
    }
    // The display does not go through passesFilters(), so a call that the settings keep from being
    // stored can still appear in the live rows.
    m_receiver->setDisplayHandler([this](const CallRec& call) {
        if (m_liveShown) {
            m_liveRows.setRowCount(m_settings.GRowCount);
            m_liveRows.add(liveRowTexts(call, m_settings));
        }
        emit callDisplayed(call);
    });
    m_receiver->setDeliverHandler([this](const CallRec& call) { deliverCall(call); });
    m_receiver->setReportHandler([this](const QString& line) { m_reporter.note(line); });

    // The printer sink is not yet in m_sinks, so closeAll() would not reach it and it is closed
    // here by hand.
    if (Status s = loadStep(m_kind); !s) {
        if (m_printerSink) m_printerSink->close();
        m_printerSink.reset();
        m_reporter.error(errorPrefix() + s.error());
        return false;
    }
    // Must follow loadStep(), which replaces the store sink and the PMS sink that the list points
    // to.
    makeSinks();
    if (m_fixed && m_receiver == m_fixed.get()) m_fixed->setAccessCodes(m_accessCodes);
    // Requests and once-only reports of an earlier session must not act on this one: a leftover
    // m_offLinePending would stop the capture after its first bytes.
    m_offLinePending = false;
    m_linkLostPending = false;
    m_linkReported = false;
    m_journalReported = false;
    if (!withPort) {
        m_receiver->setLog(nullptr);
    } else if (Status s = portStep(m_kind); !s) {
        m_reporter.error(errorPrefix() + s.error());
        closeAll();  // what the load step opened
        return false;
    }
    // Set before flushStore(): reportFlush() closes an empty store while the capture is off line,
    // so a flush before this line could close the store just opened.
    m_onLine = true;
    m_reporter.note(
        QStringLiteral("Capture on line: %1, PBX type %2").arg(receiverName()).arg(m_settings.PBX));
    emit onLineChanged(true);
    // Calls kept from an earlier run go first.
    flushStore();
    return true;
}

void CapturePipeline::goOffLine() {
    if (!m_onLine) return;
    // The put-off stop is carried out at the end of onBytes(), by the call that started the pass.
    if (m_receiver && m_receiver->busy()) {
        // The reading loop is suspended in a message box on this very thread: waiting for it
        // would never end. It stops as soon as the loop has returned.
        m_offLinePending = true;
        return;
    }
    stop();
}

void CapturePipeline::stop() {
    // Read before closeAll(), which clears m_onLine. A stop while already off line still closes
    // things but reports and signals nothing.
    const bool wasOnLine = m_onLine;
    closeAll();
    if (wasOnLine) {
        m_reporter.note(QStringLiteral("Capture off line"));
        emit onLineChanged(false);
    }
}

// Closes the port first so that no more bytes come in, then offers the waiting calls once more,
// then closes the journal and the sinks. It also cleans up after a failed portStep(), so it must
// work when m_onLine was never set.
void CapturePipeline::closeAll() {
    if (m_port) m_port->close();
    m_onLine = false;
    m_offLinePending = false;
    // Calls still spooled go on being offered to the server off line too (the retry timer);
    // the store closes once they are stored. A restart sends what is left then.
    if (m_store && m_store->isOpen()) {
        // flush() would first try to reconnect when the link is down, so going off line skips it
        // and leaves the calls to the retry timer.
        if (!m_store->linkDown()) reportFlush(m_store->flush());
        if (m_store->pendingCount() == 0) {
            m_retry.stop();
            m_store->close();
        } else if (!m_retry.isActive()) {
            m_retry.start();
        }
    }
    m_journal.sync();
    m_journal.close();
    // Only the list is emptied; the sink objects live on in their own members. The next loadStep()
    // can so still take the backlog of the PMS sink, and reportFlush() still reaches the store
    // sink.
    for (CallSink* sink : m_sinks) sink->close();
    m_sinks.clear();
    if (m_diagnostic.isOpen()) m_diagnostic.close();
}

// The way in for bytes from the port and from replay(). Outside a running pass the order is
// journal, stale keys and rules, receiver, waiting calls, and last a stop that was asked for
// meanwhile.
void CapturePipeline::onBytes(const QByteArray& bytes) {
    if (!m_onLine || !m_receiver) return;
    // Every byte reaches the journal before it is decoded (replayed bytes come from it).
    if (!m_replaying) {
        // A journal that cannot be written is said once; decoding goes on (the calls are
        // spooled), and the journal takes the bytes again as soon as it can.
        if (Status s = m_journal.append(bytes); !s) {
            if (!m_journalReported) {
                m_journalReported = true;
                m_reporter.error(s.error() +
                                 QStringLiteral(". The calls go on being received and stored; "
                                                "the raw journal misses these bytes"));
            }
        } else if (m_journalReported) {
            m_journalReported = false;
            m_reporter.note(QStringLiteral("The raw journal is written again"));
        }
    }
    // Read before feed(): true means that this call came in while an outer feed() is still on the
    // stack.
    const bool nested = m_receiver->busy();
    // Between two passes of the receiver (never inside one) the keys may be read again.
    if (!nested && m_keysStale) refreshKeys();
    // While the server is down the rules stay marked as stale and are read with the first bytes
    // after it answers. Clearing m_costReported lets a failure under the new rules be reported
    // again.
    if (!nested && m_rulesStale && m_costing && !(m_store && m_store->linkDown())) {
        m_rulesStale = false;
        m_costingReady = bool(m_costing->InitCosting());
        m_costReported = false;
    }
    // Completed calls go through deliverCall() from within this call; they are sent together
    // afterwards, not one by one.
    m_receiver->feed(bytes);
    if (nested) return;  // the running loop takes the bytes; it finishes the pass
    retryHeldBack();
    // A lost link goes before a wish to go off line: onLinkLost() stops the capture as well, and
    // also reports the reason.
    if (m_linkLostPending) {
        m_linkLostPending = false;
        onLinkLost();
    } else if (m_offLinePending) {
        stop();
    }
}

// Ignored off line. During a pass it is only remembered, because stop() would close the sinks that
// the running pass still delivers to.
void CapturePipeline::onLinkLost() {
    if (!m_onLine) return;
    if (m_receiver && m_receiver->busy()) {
        m_linkLostPending = true;
        return;
    }
    stop();
    if (!m_port) return;
    if (m_port->layer() == CapturePort::Layer::Tcp)
        m_reporter.error(QStringLiteral("TCP/IP link failed, IP ") + m_port->address() +
                         QStringLiteral(" Port ") + m_port->service());
    else
        m_reporter.error(m_port->errorString());
}

void CapturePipeline::deliverCall(const CallRec& call) {
    // The moment it arrived, for the capture point's health (the receivers' clock may be fixed).
    m_lastCall = QDateTime::currentDateTime();
    if (!passesFilters(call, m_settings)) return;
    DeliveredCall delivered{call, StoredPhone(call, m_settings)};
    if (m_replaying) {
        // The first failed check ends the replay: without an answer a call could be stored twice.
        // The remaining calls of the current piece run through here and are dropped, and replay()
        // feeds no further piece.
        if (!m_replayError.isEmpty()) return;  // the rest waits for the next replay
        const Result<bool> stored = replayedCallStored(call, delivered.storedPhone);
        if (!stored) {
            m_replayError = stored.error();
            return;
        }
        // A call found on the server reaches no sink, so it is not written again to the PMS file,
        // the capture log or the printer either.
        if (*stored) {
            ++m_replayReport.alreadyStored;
            return;
        }
    }
    // The cost is worked out on a copy, so the call's own duration and tariff stay as received.
    delivered.cost = costOf(call);
    delivered.areaName = areaNameOf(call);
    delivered.fixedReceiver = m_kind == ReceiverKind::FixedPosition;
    // The sinks share one record, which is why the number can be read from it afterwards.
    for (CallSink* sink : m_sinks) sink->take(delivered);
    // Still 0 after the sinks means that the call got no number; it is then neither counted nor
    // signalled.
    if (delivered.callId == 0) return;
    if (m_replaying) ++m_replayReport.stored;
    emit callDelivered(call, delivered.callId);
}

// Empty for the other call types and for a Key_id that is not among the loaded keys.
QString CapturePipeline::areaNameOf(const CallRec& call) const {
    // The key's English name from the keys loaded at going on line (the same row of Table_01
    // the server would answer, and at hand while the server cannot be reached).
    if (call.CallType == kCallNational || call.CallType == kCallInternational)
        if (const TariffKey* key = m_keys.findById(call.Key_id)) return key->Name_e;
    return {};
}

// Makes the capture log sink and gathers the sinks in the order in which deliverCall() serves
// them, the store first. The list holds bare pointers owned by the members, so it has to be built
// again whenever one of them is replaced.
void CapturePipeline::makeSinks() {
    m_captureLogSink.reset();
    if (!m_options.captureLogPath.isEmpty()) {
        // Opened at the first call: the client's own log lines go to the same file.
        m_captureLogSink = std::make_unique<LineSink>(
            m_options.captureLogPath, QStringLiteral("the capture log"),
            [shortDate = m_options.shortDate](const DeliveredCall& c) {
                return captureLogLine(c.call, c.cost, shortDate).toUtf8() + '\n';
            },
            m_reporter);
    }
    m_sinks.clear();
    // A sink that is not configured is null and left out, so loops over m_sinks need no check.
    for (CallSink* sink : std::initializer_list<CallSink*>{
             m_storeSink.get(), m_pmsSink.get(), m_captureLogSink.get(), m_printerSink.get()})
        if (sink) m_sinks.push_back(sink);
}

// Runs after each outer pass of onBytes() and on the timer. Off line the list of sinks is empty,
// so only the store is served.
void CapturePipeline::retryHeldBack() {
    flushStore();
    for (CallSink* sink : m_sinks) sink->retry();
    updateRetryTimer();
}

void CapturePipeline::updateRetryTimer() {
    bool waiting = m_store && m_store->isOpen() && m_store->pendingCount() > 0;
    for (CallSink* sink : m_sinks) waiting = waiting || sink->heldBack() > 0;
    // Starts the timer only when it is not running: starting an active QTimer begins its interval
    // again, and steady traffic would keep pushing the timed retry back.
    if (waiting && !m_retry.isActive())
        m_retry.start();
    else if (!waiting && m_retry.isActive())
        m_retry.stop();
}

// A failure costs the call 0 and does not hold it back; it is stored and exported all the same.
Money CapturePipeline::costOf(const CallRec& call) {
    if (!m_costingReady) return Money();
    CallRec copy = call;
    const Result<Money> costed = m_costing->CalcCallCost(copy);
    if (costed) return *costed;
    // Reported once while on line, not once per call.
    if (!m_costReported) {
        m_costReported = true;
        m_reporter.error(receiverName() + QStringLiteral(": ") + costed.error());
    }
    return Money();
}

// Sends recorded bytes through the same path as live ones, without writing them to the journal
// again. It refuses to run while on line, because the receiver, the store and the sinks are shared
// with the live capture.
Result<CapturePipeline::ReplayReport> CapturePipeline::replay(QByteArrayView raw) {
    using R = Result<ReplayReport>;
    if (m_onLine) return R::failure(QStringLiteral("Capture is on line; go off line first."));
    m_replaying = true;
    m_replayError.clear();
    m_replayReport = ReplayReport{};
    m_replayStoredCopies.clear();
    if (!start(false)) {
        m_replaying = false;
        return R::failure(QStringLiteral("The replay could not start."));
    }
    // In pieces, so that the store sends a batch at a time as it does for bursts from the port.
    constexpr qsizetype kPiece = 64 * 1024;
    // 150000 bytes go in as pieces of 65536, 65536 and 18928. A line cut at a border does no harm,
    // as the receiver keeps its unfinished text between two feeds. The loop ends at the first
    // failed check.
    for (qsizetype at = 0; at < raw.size() && m_replayError.isEmpty(); at += kPiece)
        onBytes(raw.sliced(at, std::min(kPiece, raw.size() - at)).toByteArray());
    ReplayReport report = m_replayReport;
    // Text left in the line buffer or, with the event-style receiver, a call still open means that
    // the raw data ended inside a call.
    report.incompleteTail = !m_receiver->lineBuffer().trimmed().isEmpty() ||
                            (m_kind == ReceiverKind::EventStyle && m_event && m_event->callOpen());
    stop();
    m_retry.stop();  // what is left waits for the next capture or replay
    // Counted after stop(), whose last flush may still have stored some calls.
    report.kept = spooledCount();
    m_replaying = false;
    m_replayStoredCopies.clear();
    // The error is answered only after the clean-up. Calls handed on before it stay stored or
    // spooled, but the counts of the report are not returned.
    if (!m_replayError.isEmpty())
        return R::failure(QStringLiteral("Cannot check for calls already stored: ") +
                          m_replayError);
    return report;
}

// Tells identical calls apart by counting. If the server holds two rows that match and the raw
// data has three such calls, the first two use up the count and are reported as stored, and the
// third is delivered as new. The count is asked for once per criteria, so rows that this replay
// adds are not taken for older ones. A failed count is not remembered.
Result<bool> CapturePipeline::replayedCallStored(const CallRec& call, const QString& storedPhone) {
    const QString criteria = storedCallCriteria(call, storedPhone);
    auto copies = m_replayStoredCopies.find(criteria);
    if (copies == m_replayStoredCopies.end()) {
        // Counted before this replay gave the store any call like it.
        RemoteData* remote = m_link.remote();
        if (!remote) return Result<bool>::failure(notConnectedText());
        const Result<qint64> count = remote->RemoteCount(QStringLiteral("Calls"), criteria);
        if (!count) return Result<bool>::failure(count.error());
        copies = m_replayStoredCopies.insert(criteria, *count);
    }
    if (*copies <= 0) return false;
    --*copies;
    return true;
}

void CapturePipeline::flushStore() {
    // m_flushing turns away a flush that is asked for while another is still running, which would
    // otherwise send the same calls a second time.
    if (!m_store || !m_store->isOpen() || m_flushing) return;
    m_flushing = true;
    const FlushReport report = m_store->flush();
    // Cleared before the report, so a flush that starts while a message is being shown is not
    // turned away.
    m_flushing = false;
    reportFlush(report);
}

// Turns the result of a flush into messages, signals and the state of the timer. closeAll() calls
// it too, with m_onLine already false, so it must not rely on a running session.
void CapturePipeline::reportFlush(const FlushReport& report) {
    const QString window = receiverName() + QStringLiteral(": ");
    for (const QString& reason : report.rejected)
        m_reporter.error(window + QStringLiteral("Error: ") + reason);
    // Passed on even when empty, which is how the sink learns that the spool can be written again.
    if (m_storeSink) m_storeSink->spoolState(report.spoolError);
    if (report.renumbered > 0)
        m_reporter.note(QStringLiteral("%1 call(s) took a new number: another capture point had "
                                       "stored calls meanwhile")
                            .arg(report.renumbered));
    // The flag keeps a long outage to one message although each retry comes through here. The
    // return leaves the store open and the timer running.
    if (report.linkDown) {
        if (!m_linkReported) {
            m_linkReported = true;
            m_reporter.error(
                window +
                bi(m_options.language,
                   QStringLiteral(
                       "لا يمكن الوصول إلى الخادم. يستمر استقبال المكالمات وحفظها محلياً، "
                       "وستخزن عند عودة الاتصال: "),
                   QStringLiteral("The server cannot be reached. Calls go on being received and "
                                  "are kept on this computer until it answers again: ")) +
                report.linkError);
            emit linkStateChanged(true);
        }
        if (!m_retry.isActive()) m_retry.start();
        return;
    }
    if (m_linkReported) {
        m_linkReported = false;
        m_reporter.note(
            QStringLiteral("The server answers again; the calls kept meanwhile are stored"));
        emit linkStateChanged(false);
    }
    // Off line this is where the store closes after a timed retry has sent the last call.
    // drained() follows each flush that leaves nothing waiting, also one that had nothing to send,
    // so receivers of the signal must accept repeats.
    if (m_store && m_store->pendingCount() == 0) {
        m_retry.stop();
        if (!m_onLine) m_store->close();
        emit drained();
    }
}

}  // namespace quorvane
