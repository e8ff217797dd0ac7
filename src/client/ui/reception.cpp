// Reception in the window client.
#include "reception.h"

#include "ask_on_off_password.h"
#include "main_window.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"

#include <QAction>
#include <QTableWidget>

namespace quorvane {

namespace {

Reception* g_reception = nullptr;

// Boxes for errors and information, the client's log for notes.
class BoxReporter final : public CaptureReporter {
public:
    explicit BoxReporter(ClientApp& app) : m_app(app) {}
    void error(const QString& text) override { ShowError(text); }
    void info(const QString& text) override { ShowMsg(text); }
    void note(const QString& text) override { m_app.log(text); }

private:
    ClientApp& m_app;
};

// The menu entries that change what reception uses; disabled while on line.
bool isSetupCommand(const QString& command) {
    return command.compare(QStringLiteral("CommSetup"), Qt::CaseInsensitive) == 0 ||
           command.compare(QStringLiteral("CallReceive"), Qt::CaseInsensitive) == 0 ||
           command.compare(QStringLiteral("CallFormat"), Qt::CaseInsensitive) == 0;
}

}  // namespace

Reception::Reception(ClientApp& app, TClientMainForm& window, bool diagnosticLog)
    : QObject(&window), m_app(app), m_window(&window), m_diagnosticLog(diagnosticLog) {
    g_reception = this;
}

Reception::~Reception() {
    if (m_pipeline) {
        // Reception goes with its window, which may be half destroyed by now: going off line
        // updates the shared flag only, never the window.
        disconnect(m_pipeline.get(), nullptr, this, nullptr);
        if (m_pipeline->isOnLine()) m_pipeline->goOffLine();
        m_app.setCaptureOnLine(false);
    }
    if (g_reception == this) g_reception = nullptr;
}

Reception* Reception::instance() {
    return g_reception;
}

bool Reception::isOnLine() const {
    return m_pipeline && m_pipeline->isOnLine();
}

void Reception::makePipeline() {
    if (m_pipeline) return;
    m_reporter = std::make_unique<BoxReporter>(m_app);
    m_link = std::make_unique<ClientAppLink>(m_app);
    m_pipeline = std::make_unique<CapturePipeline>(m_app.setup(), *m_link, *m_reporter,
                                                   captureOptionsOf(m_app, m_diagnosticLog),
                                                   std::make_unique<CapturePort>());
    connect(m_pipeline.get(), &CapturePipeline::onLineChanged, this, &Reception::showOnLine);
    connect(m_pipeline.get(), &CapturePipeline::callDisplayed, this, [this] { paintRows(); });
    // Alerts as boxes, the status file, and the state in the status bar while on line.
    m_monitor = std::make_unique<CaptureMonitor>(
        *m_pipeline, *m_reporter, alertSettingsOf(m_app.settings()), captureStatusFileOf(m_app));
    connect(m_monitor.get(), &CaptureMonitor::checked, this, [this](const CaptureHealth& h) {
        if (m_window)
            m_window->setCaptureHealthText(h.onLine ? captureStatusText(h, appLanguage())
                                                    : QString());
    });
    m_monitor->start();
}

void Reception::toggle() {
    if (isOnLine()) {
        goOffLine();
        return;
    }
    makePipeline();
    if (m_window) m_pipeline->setLiveListShown(m_window->liveCallList()->isVisible());
    // The on-line state is shown through onLineChanged; a start that failed was reported and
    // the window keeps showing the off-line state.
    m_pipeline->goOnLine();
}

bool Reception::goOffLine() {
    if (!isOnLine()) return true;
    if (!AskOnOffPassword(m_window)) return false;
    m_pipeline->goOffLine();
    return true;
}

void Reception::showOnLine(bool onLine) {
    m_app.setCaptureOnLine(onLine);
    if (!m_window) return;
    for (QAction* action : m_window->commandActions())
        if (isSetupCommand(TClientMainForm::commandOf(action))) action->setEnabled(!onLine);
    m_window->setOnLineLabel(onLine);
    m_window->setReceptionButton(onLine);
    // The capture point's state follows at once, not at the monitor's next look.
    if (m_monitor) m_monitor->check();
}

void Reception::paintRows() {
    if (!m_window || !m_pipeline) return;
    QTableWidget* list = m_window->liveCallList();
    if (!list->isVisible()) return;
    const LiveCallRows& rows = m_pipeline->liveRows();
    for (int r = 1; r < rows.rowCount() && r - 1 < list->rowCount(); ++r) {
        const QStringList texts = rows.row(r);
        for (int c = 0; c < list->columnCount(); ++c) {
            const QString text = c < texts.size() ? texts[c] : QString();
            QTableWidgetItem* item = list->item(r - 1, c);
            if (!item) list->setItem(r - 1, c, item = new QTableWidgetItem());
            item->setText(text);
        }
    }
    list->viewport()->update();
}

}  // namespace quorvane
