// The About window: the system's title, the program and its version.
#pragma once

#include "screen_dialog.h"

namespace quorvane {

class TAboutWindow : public ScreenDialog {
public:
    static constexpr char kFormName[] = "FormAbout";
    explicit TAboutWindow(QWidget* parent = nullptr);
};

// Shows the About window; when it is already open it comes to the front.
void showAboutWindow();

}  // namespace quorvane
