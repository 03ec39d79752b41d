#pragma once

// The chat view: received lines as styled paragraphs with smileys, links
// and position diagrams, on the chat background shared with the mail view.
//
// It keeps the last kChatBufferLines lines as received (after the ignore
// filter). The document grows by one paragraph per line; after
// kChatRebuildAfter further lines it is rebuilt from the buffer, so its
// size and layout time stay bounded however long the session runs.

#include "ui/chat/chatformat.h"
#include "ui/chat/chatstyles.h"
#include "ui/mail/mailview.h"

#include <QHash>
#include <QStringList>

#include <array>
#include <functional>

namespace qv::app {
struct TSettings;
}

namespace qv::ui {

inline constexpr int kChatBufferLines = 550;
inline constexpr int kChatRebuildAfter = 800;
// What one line may carry as pictures; the rest is shown as its text, so a
// flood of pictures costs no more than a flood of text.
inline constexpr int kChatLineSmileys = 30;
inline constexpr int kChatLineDiagrams = 2;
// Distinct diagrams the document keeps drawn (one image per position, shared
// by every line that shows it); further positions are shown as text until
// the next rebuild.
inline constexpr int kChatDiagramImages = 64;

class TChatView : public TMailView {
    Q_OBJECT
public:
    explicit TChatView(QWidget* parent = nullptr);

    // Colours and fonts; the settings also give the signals played for wake
    // calls and whispers. Re-renders what is shown.
    void setSettings(const app::TSettings* settings);
    void setFontSize(int pointSize);
    int fontSize() const { return m_pointSize; }
    // Lines of newly ignored nicks leave the view as well.
    void setIgnoreList(const QStringList& nicks);
    const QStringList& ignoreList() const { return m_ignored; }

    // Adds a received line: filter, signals, log, live whispers, buffer,
    // rendering (see the class comment).
    void addLine(const QString& line);
    // Clears the view and renders the buffered lines again.
    void rebuild();

    const QStringList& buffer() const { return m_buffer; }
    int linesSinceRebuild() const { return m_sinceRebuild; }
    int rebuildCount() const { return m_rebuilds; }
    // One target per link of the view, in the order they were added.
    const QStringList& linkList() const { return m_links; }
    int paragraphCount() const;
    // Images the document holds (one per distinct smiley and position) and
    // pictures placed in it (every occurrence).
    int imageResourceCount() const { return int(m_pictures.size() + m_fenOf.size()); }
    int placedPictureCount() const;

    // Automatic scrolling to each new line (on at start).
    void setAutoScroll(bool on);
    bool autoScroll() const { return m_autoScroll; }

    // The chat log: every shown line is appended to `path`.
    bool startLog(const QString& path);
    void stopLog();
    const QString& logFile() const { return m_logFile; }

    // Save the whole chat; written atomically. HTML with the pictures
    // inside, text wrapped at 70 characters.
    bool saveHtml(const QString& path) const;
    bool saveText(const QString& path) const;
    // The text of the view with each picture as its smiley text.
    QString plainTextWithSmileys() const;
    void copyAll();

    // A link of the view was clicked (its number in the link list).
    void rvJump(int link);
    // The diagram of a position as the view shows it, for a screen with
    // device pixel ratio `dpr` (same logical size, drawn at that
    // resolution); null when the FEN cannot be read.
    static QImage FenDiagram(const QString& fen, qreal dpr = 1.0);
    // The diagram's logical size.
    static QSizeF FenDiagramSize();

    // Where the "open test board" link leads; without it the link is left
    // out of the diagrams' link rows.
    void setTestBoardOpener(std::function<void(const QString& fen)> open);
    bool hasTestBoardOpener() const { return bool(m_openTestBoard); }
    // Opens web addresses (default: the desktop's browser, http and https
    // only); tests put their own here.
    void setUrlOpener(std::function<void(const QUrl&)> open) { m_openUrl = std::move(open); }
    // Asks where a picture goes (default: a save dialog); empty: cancelled.
    void
    setSaveFileChooser(std::function<QString(const QString& title, const QString& filter)> choose)
    {
        m_chooseFile = std::move(choose);
    }

Q_SIGNALS:
    // A whisper arrived for me or went from me ("(*nick*) text" or
    // "(+nick+) text"); the live window copies those with its opponent.
    void whisperLine(const QString& nick, const QString& text, bool own);
    void wakeReceived();
    void whisperReceived();
    // Messages for the user (a failed save, a picture that cannot be read).
    void messageWanted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render(const QString& line, bool scroll);
    // The document's pictures drawn anew when the view's pixel ratio has
    // changed (the window moved to another screen), so they stay sharp.
    void matchPictureRatio();
    // False when the position is shown as text (unreadable, or no image left).
    bool renderFen(QTextCursor& c, const QString& fen);
    void addLink(QTextCursor& c, const QString& text, const QString& target);
    QString imageName(int picture);
    void restyle();
    void appendLog(const QString& plain);
    QString saveFenTarget();

    const app::TSettings* m_settings = nullptr;
    int m_pointSize = 10;
    std::array<QTextCharFormat, kChatStyles> m_formats;
    QStringList m_ignored;
    QStringList m_buffer;
    QStringList m_links;
    int m_sinceRebuild = 0;
    int m_rebuilds = 0;
    QSet<int> m_pictures;           // smiley resources of the document
    QHash<int, QString> m_fenOf;    // the position of each diagram resource
    QHash<QString, int> m_fenImage; // the diagram resource of each position
    qreal m_pictureRatio = 1.0;     // the pixel ratio the resources are drawn for
    bool m_autoScroll = true;
    bool m_empty = true;
    QString m_logFile;
    std::function<void(const QString&)> m_openTestBoard;
    std::function<void(const QUrl&)> m_openUrl;
    std::function<QString(const QString&, const QString&)> m_chooseFile;
};

// The text wrapped at `width` characters: at the last blank before the
// limit, or hard where a word is longer.
QString WrapText(const QString& text, int width);

} // namespace qv::ui
