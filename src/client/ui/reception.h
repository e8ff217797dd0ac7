// Reception in the window client: the commands "GoOnLine" and "GOFFLine" over the capture
// pipeline, the On/Off password before going off line, the main window's on-line state (the
// "On/Off" button, the "On-Line " label, the set-up entries disabled while on line), the live
// call list filled from the pipeline's rows, and program end going off line first.
#pragma once

#include "client/capture/capture_monitor.h"
#include "client/host/capture_host.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace quorvane {

class TClientMainForm;

class Reception : public QObject {
    Q_OBJECT
public:
    // Made by the shell for its main window; lives as long as the window.
    Reception(ClientApp& app, TClientMainForm& window, bool diagnosticLog);
    ~Reception() override;

    // The reception of the program (nullptr before the shell made it).
    static Reception* instance();

    // "GoOnLine": off line goes on line; on line runs "GOFFLine".
    void toggle();
    // "GOFFLine": asks the On/Off password when one is set; false when the user cancelled.
    bool goOffLine();
    bool isOnLine() const;
    CapturePipeline* pipeline() { return m_pipeline.get(); }

private:
    void makePipeline();
    void showOnLine(bool onLine);
    void paintRows();

    ClientApp& m_app;
    QPointer<TClientMainForm> m_window;
    bool m_diagnosticLog = false;
    std::unique_ptr<CaptureReporter> m_reporter;
    std::unique_ptr<ClientAppLink> m_link;
    std::unique_ptr<CapturePipeline> m_pipeline;
    std::unique_ptr<CaptureMonitor> m_monitor;
};

}  // namespace quorvane
