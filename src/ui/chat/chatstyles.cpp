/*
 * Builds the chat's 29 text styles and writes them out as a style file. The fixed styles 0 to 9
 * are set here in code. The named styles 10 to 28 take their colours from the settings by name,
 * and kNamed gives each one a default colour and a bold flag. EnterChatStyleDefaults puts those
 * defaults into the settings, ChatStyleFormats turns settings and a font size into char formats,
 * and WriteStyleFile writes out those same formats.
 */
#include "ui/chat/chatstyles.h"

#include "app/settings.h"
#include "ui/chat/chatformat.h"
#include "ui/mail/mailview.h"

#include <QFontDatabase>
#include <QSaveFile>
#include <QTextStream>

namespace qv::ui {
namespace {

// Entry i is style 10 + i, so the order of the rows fixes the style numbers: "Ding" is 17 and
// "Ueberschrift" is 28, the style drawn two points larger.
constexpr std::array<NamedChatStyle, kNamedChatStyles> kNamed{{
    {"NormalerText", 0, 0, 128, false},        {"anFluesterZeile", 23, 23, 43, false},
    {"anFluesterNick", 56, 107, 61, false},    {"abFluesterZeile", 36, 36, 36, false},
    {"abFluesterNick", 255, 0, 128, false},    {"eigeneZeile", 46, 46, 46, false},
    {"eigenerNick", 159, 80, 0, false},        {"Ding", 130, 0, 0, true},
    {"LoginZeile", 0, 0, 121, false},          {"LoginNick", 0, 155, 0, false},
    {"LogoutZeile", 0, 0, 128, false},         {"LogoutNick", 0, 155, 0, false},
    {"PinnwandKopf", 0, 0, 64, false},         {"PinnwandID", 0, 89, 0, false},
    {"PinnwandDatum", 100, 0, 0, false},       {"PinnwandNick", 136, 0, 0, false},
    {"PinnwandNachricht", 10, 109, 69, false}, {"ActionNachricht", 0, 0, 0, true},
    {"Ueberschrift", 0, 0, 128, true},
}};
// The named styles start right after the fixed ones; their numbers are part
// of the markup members and the server send.
static_assert(kFixedChatStyles == kStyleNormalerText, "the named styles start at 10");
// Ties the table's size to the markup's last style number, so the two cannot drift apart without a
// compile error.
static_assert(kChatStyles - 1 == kLastChatStyle);

int windowsColour(int r, int g, int b)
{
    // Packs a colour with red in the low byte, green next and blue above: (159, 80, 0) gives 159 +
    // 80 * 256 = 20639.
    return r | (g << 8) | (b << 16);
}

int toWindows(const QColor& c)
{
    return windowsColour(c.red(), c.green(), c.blue());
}

QColor namedColour(const app::TSettings& s, const NamedChatStyle& st)
{
    return ChatStyleColour(s, QString::fromLatin1(st.name), QColor(st.r, st.g, st.b));
}

} // namespace

const std::array<NamedChatStyle, kNamedChatStyles>& NamedChatStyles()
{
    return kNamed;
}

void EnterChatStyleDefaults(app::TSettings& settings)
{
    // Only names not yet present are inserted, so a colour the member already stored is never
    // overwritten. Values use the packed form from windowsColour.
    for (const NamedChatStyle& st : kNamed) {
        const QString name = QString::fromLatin1(st.name);
        if (!settings.fontColors.contains(name))
            settings.fontColors.insert(name, windowsColour(st.r, st.g, st.b));
    }
}

QFont ChatFont(int pointSize)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    // Falls back to the system's fixed-width font when Courier New is not installed.
    if (!QFontDatabase::hasFamily(f.family()))
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sizes below 4 points are raised to 4, so a size of 0 or a negative size still gives a usable
    // font.
    f.setPointSize(std::max(4, pointSize));
    return f;
}

std::array<QTextCharFormat, kChatStyles> ChatStyleFormats(const app::TSettings& settings,
                                                          int pointSize)
{
    std::array<QTextCharFormat, kChatStyles> f;
    const QFont font = ChatFont(pointSize);
    const QColor normal = namedColour(settings, kNamed[0]);
    // Every style first gets the chat font and black text; styles 1 and 6 to 9 keep only that.
    for (int i = 0; i < kChatStyles; ++i) {
        QTextCharFormat& c = f[static_cast<std::size_t>(i)];
        QFont fi = font;
        // Only the last style, "Ueberschrift", is two points larger.
        if (i == kLastChatStyle) fi.setPointSize(font.pointSize() + 2);
        c.setFont(fi);
        c.setForeground(QColor(Qt::black));
    }
    // Style 0 shares its colour with the named style NormalerText, so changing that one colour
    // changes both.
    f[0].setForeground(normal);
    f[2].setForeground(QColor(255, 0, 0));
    f[2].setFontWeight(QFont::Bold);
    f[3].setForeground(QColor(128, 0, 0));
    f[3].setFontItalic(true);
    f[4].setForeground(QColor(0, 0, 255));
    f[4].setFontUnderline(true);
    f[5].setForeground(QColor(0, 128, 0));
    f[5].setFontUnderline(true);
    for (int i = 0; i < kNamedChatStyles; ++i) {
        QTextCharFormat& c = f[static_cast<std::size_t>(kFixedChatStyles + i)];
        c.setForeground(namedColour(settings, kNamed[static_cast<std::size_t>(i)]));
        // Bold is set after setFont, which would otherwise reset the weight. This loop sets only
        // colour and bold, so the size comes from the first loop.
        if (kNamed[static_cast<std::size_t>(i)].bold) c.setFontWeight(QFont::Bold);
    }
    return f;
}

bool WriteStyleFile(const QString& path, const app::TSettings& settings, int pointSize)
{
    // Writes from the same formats the view uses, so the file's sizes, colours and flags follow
    // the given settings and font size.
    const auto formats = ChatStyleFormats(settings, pointSize);
    QString text;
    QTextStream out(&text);
    const auto yesNo = [](bool b) { return b ? "Yes" : "No"; };
    // The text is built in memory with Windows line endings and written in one go.
    out << "[default]\r\n";
    out << "Color=" << settings.BKCol << "\r\n";
    out << "HoverColor=" << toWindows(QColor(0, 0, 255)) << "\r\n";
    out << "SelColor=" << toWindows(QColor(0, 0, 128)) << "\r\n";
    out << "SelTextColor=" << toWindows(QColor(255, 255, 255)) << "\r\n";
    out << "JumpCursor=-21\r\n"; // the hand pointer
    out << "FontsCount=" << kChatStyles << "\r\n";
    for (int i = 0; i < kChatStyles; ++i) {
        const QTextCharFormat& c = formats[static_cast<std::size_t>(i)];
        // The font name written is always Courier New, even where ChatFont chose another family.
        out << "FontName" << i << '=' << QStringLiteral("Courier New") << "\r\n";
        out << "FontSize" << i << '=' << c.font().pointSize() << "\r\n";
        out << "FontColor" << i << '=' << toWindows(c.foreground().color()) << "\r\n";
        out << "FontCharSet" << i << "=0\r\n";
        // Any weight from Bold upward is written as bold.
        out << "FontBold" << i << '=' << yesNo(c.fontWeight() >= QFont::Bold) << "\r\n";
        out << "FontUnderline" << i << '=' << yesNo(c.fontUnderline()) << "\r\n";
        out << "FontStrikeOut" << i << '=' << yesNo(c.fontStrikeOut()) << "\r\n";
        out << "FontItalic" << i << '=' << yesNo(c.fontItalic()) << "\r\n";
    }
    out.flush();
    // QSaveFile replaces the file only on commit, so a failed write leaves any earlier file as it
    // was. The function returns false when opening or committing fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace qv::ui
