// The journal replay over the capture pipeline.
#include "replay.h"

#include "capture/raw_journal.h"
#include "client/capture/capture_pipeline.h"
#include "client/host/capture_host.h"
#include "client/host/client_app.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace quorvane {

namespace {

// The newline is joined to the text before a single write, and the byte count is taken after the
// UTF-8 conversion because one letter may need several bytes. The flush puts each line out at
// once, which keeps messages on the two streams in the order they were made.
void printLine(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// The pipeline's boxes and notes as lines on standard error (and in the client's log).
class StderrReporter final : public CaptureReporter {
public:
    explicit StderrReporter(ClientApp* app = nullptr) : m_app(app) {}
    // Until this is called, lines go to standard error alone, which lets a failure to open the
    // file be reported before a ClientApp exists. The pointer is not owned; runReplay declares the
    // reporter first, so it outlives the app.
    void setApp(ClientApp* app) { m_app = app; }
    void error(const QString& text) override { write(QStringLiteral("error: ") + text); }
    void info(const QString& text) override { write(text); }
    void note(const QString& text) override { write(text); }

private:
    void write(const QString& text) {
        const QString line = QStringLiteral("quorvane-cli replay: ") + text;
        if (m_app) m_app->log(line);
        printLine(stderr, line);
    }
    ClientApp* m_app;
};

}  // namespace

DateTime replayClockOf(const QString& rawFile) {
    // The pattern is anchored at both ends and sees the file name without its folders:
    // "20240229.raw" gives 29 February 2024, while "20230229.raw" fits the pattern but is no real
    // day and falls through to the system clock.
    static const QRegularExpression journalName(QStringLiteral("^(\\d{8})\\.raw$"));
    const QRegularExpressionMatch m = journalName.match(QFileInfo(rawFile).fileName());
    if (m.hasMatch()) {
        const QDate day = QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
        if (day.isValid()) return DateTime(day, 0);
    }
    return systemNow();
}

int runReplay(const ReplayArgs& args) {
    StderrReporter reporter;
    // Reading comes before the login, so an unreadable file ends the run with 1 before a session
    // is opened.
    QFile in(args.rawFile);
    if (!in.open(QIODevice::ReadOnly)) {
        reporter.error(QStringLiteral("cannot read %1: %2").arg(args.rawFile, in.errorString()));
        return 1;
    }
    const QByteArray raw = in.readAll();
    in.close();

    ClientApp app(args.dataDir);
    reporter.setApp(&app);
    if (Status s = beginCaptureSession(app, args.user, args.passwordFile); !s) {
        reporter.error(s.error());
        return 1;
    }
    // A reference into the app: the overrides below must be in place before captureOptionsOf reads
    // the app and the pipeline receives the settings.
    TSetupDataRec& settings = app.setup();
    // A replay stores calls; the PMS file only when asked, never the printer.
    if (!args.pms) settings.LinkToPms = false;
    settings.OnlinePrint = false;
    CaptureOptions options = captureOptionsOf(app, false);
    options.captureLogPath.clear();
    // One moment is fixed for the whole run and copied into the pipeline's clock, so the calls of
    // a replay see the same "now" however long it takes.
    const DateTime now = args.now ? *args.now : replayClockOf(args.rawFile);
    if (settings.PBX != 2 && settings.PBX != 3 &&
        (settings.CallFormat.UseSysDate || settings.CallFormat.UseSysTime))
        reporter.note(QStringLiteral("the call format takes the %1 from the clock: replayed calls "
                                     "get %2")
                          .arg(settings.CallFormat.UseSysDate ? QStringLiteral("date")
                                                              : QStringLiteral("time of day"),
                               now.toString()));

    ClientAppLink link(app);
    // A replay has no port: the bytes come from the journal.
    CapturePipeline pipeline(settings, link, reporter, options, nullptr, [now] { return now; });
    const Result<CapturePipeline::ReplayReport> done = pipeline.replay(raw);
    // A failed replay has no counts to print, so the pipeline itself is asked whether calls were
    // left in the spool.
    if (!done) {
        reporter.error(done.error());
        if (pipeline.spooledCount() > 0)
            reporter.error(QStringLiteral("%1 call(s) are kept in the spool of %2 and are sent by "
                                          "the next capture or replay")
                               .arg(pipeline.spooledCount())
                               .arg(app.dataDir()));
        return 1;
    }
    const CapturePipeline::ReplayReport& r = *done;
    if (r.incompleteTail)
        reporter.note(QStringLiteral("the output ends inside a record; its call was not stored"));
    // Counts still go to standard output when calls were kept, but the run ends with 1 so a script
    // can tell. An incomplete tail alone adds a note and leaves the exit code at 0.
    if (r.kept > 0) {
        printLine(stdout, QStringLiteral("%1: %2 call(s) replayed, %3 already stored; %4 call(s) "
                                         "kept for the server")
                              .arg(args.rawFile)
                              .arg(r.stored)
                              .arg(r.alreadyStored)
                              .arg(r.kept));
        reporter.error(QStringLiteral("the server stopped answering; the calls kept are in the "
                                      "spool of %1 and are sent by the next capture or replay")
                           .arg(app.dataDir()));
        return 1;
    }
    printLine(stdout, QStringLiteral("%1: %2 call(s) stored, %3 already stored")
                          .arg(args.rawFile)
                          .arg(r.stored)
                          .arg(r.alreadyStored));
    return 0;
}

}  // namespace quorvane
