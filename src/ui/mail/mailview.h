#pragma once

// The message view of the mail window: plain text in the chat's normal text
// colour on the chat's background (a colour, or a tiled picture that scrolls
// with the text). Nothing in a message is interpreted: markup, links and
// the chat's style bytes show as the characters they are.

#include <QPixmap>
#include <QString>
#include <QTextBrowser>

namespace qv::app {
struct TSettings;
}

namespace qv::ui {

// The colour of chat style "NormalerText" (settings section "Font"), as a
// Windows colour value 0x00BBGGRR; default red 0, green 0, blue 128.
QColor ChatStyleColour(const app::TSettings& settings, const QString& style, QColor fallback);

class TMailView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TMailView(QWidget* parent = nullptr);

    // The chat background rule: "BKTyp" 0 is the colour "BKCol"; otherwise
    // the picture "BKPic" when that file exists, else the built-in one. A
    // file that exists but cannot be read falls back to the built-in
    // picture; the returned text then says so (file name, " ", the text of
    // "HintergrundbildError"), else it is empty.
    QString applyBackground(const app::TSettings& settings);

    // A mail body: "\n\n" a blank line, "\n" a line break; shown as it is.
    void showMessage(const QString& body);
    // A pinboard note: an empty line, then the text as a centred paragraph.
    void showNote(const QString& text, const QColor& colour);

    bool hasPicture() const { return !m_tile.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_tile;
};

} // namespace qv::ui
