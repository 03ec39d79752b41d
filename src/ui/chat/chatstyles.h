#pragma once

// The chat view's style table: styles 0 to 9 fixed by the view (0 normal,
// 1 position diagrams, 2 red bold, 3 maroon italic, 4 link, 5 green
// underlined, 6 to 9 plain), then the 19 named styles 10 to 28 whose
// colours the member may change (settings section "Font", by name).

#include <QColor>
#include <QString>
#include <QTextCharFormat>

#include <array>

namespace qv::app {
struct TSettings;
}

namespace qv::ui {

struct NamedChatStyle {
    const char* name; // also the language key of its caption in the options
    int r, g, b;
    bool bold;
};

inline constexpr int kFixedChatStyles = 10;
inline constexpr int kNamedChatStyles = 19;
inline constexpr int kChatStyles = kFixedChatStyles + kNamedChatStyles;

const std::array<NamedChatStyle, kNamedChatStyles>& NamedChatStyles();

// Enters the named styles with their default colours into the settings, so
// that reading the settings finds and keeps them (call before ReadReg).
void EnterChatStyleDefaults(app::TSettings& settings);

// The char formats of all styles for a font size (style 28 two points
// larger), colours from the settings.
std::array<QTextCharFormat, kChatStyles> ChatStyleFormats(const app::TSettings& settings,
                                                          int pointSize);

// The chat font: "Courier New", or the system's fixed-width font in its place.
QFont ChatFont(int pointSize);

// Writes the whole style table to `path` (section "default"): colours of
// the view, "FontsCount" and per style its font, size, colour and the
// Yes/No flags. Written atomically; the program never reads it back.
bool WriteStyleFile(const QString& path, const app::TSettings& settings, int pointSize);

} // namespace qv::ui
