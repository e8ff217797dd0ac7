// Bilingual controls: a widget, action or menu carries its Arabic and English captions (and
// optionally fonts), and a whole window swaps to the captions of a language in one walk.
#pragma once

#include "common/language.h"

#include <QFont>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;
class QTabWidget;
class QTableWidget;

namespace quorvane {

// The property names under which a control keeps its captions and fonts.
inline constexpr char kCaptionA[] = "_Caption_a";
inline constexpr char kCaptionE[] = "_Caption_e";
inline constexpr char kFontA[] = "_Font_a";
inline constexpr char kFontE[] = "_Font_e";
// Column titles of a table widget (QStringList per language).
inline constexpr char kHeadersA[] = "_Headers_a";
inline constexpr char kHeadersE[] = "_Headers_e";

// The application's language: what every window shows when it opens. Setting it also sets the
// application's layout direction (Arabic right to left).
Language appLanguage();
void setAppLanguage(Language language);
Qt::LayoutDirection directionOf(Language language);
Language languageOf(Qt::LayoutDirection direction);

// One of the two texts in the application's language.
QString biText(const QString& arabic, const QString& english);

// Gives a control (label, button, check box, radio button, group box, tab page, action, menu,
// window) its two captions. When the control's window already shows a language, the caption
// of that language is shown at once. An empty caption for a language keeps what the control
// shows when it turns to that language.
void setBiCaption(QObject* control, const QString& arabic, const QString& english);
// The fonts a control takes with each caption (only when that caption is not empty).
void setBiFont(QObject* control, const QFont& arabic, const QFont& english);
// Column titles of a table widget per language.
void setBiHeaders(QTableWidget* table, const QStringList& arabic, const QStringList& english);

// Shows the captions, fonts and column titles of the language on root and every control below
// it (menus and actions included); root's layout direction becomes the language's (Qt mirrors
// the layouts, the positions of child controls and the alignment of their texts).
void applyBiCaptions(QWidget* root, Language language);

// A caption where "&" marks a shortcut (buttons, menus): "&&" stays as it is. For labels that
// show text as it is, every "&&" becomes "&".
QString plainCaption(const QString& caption);

}  // namespace quorvane
