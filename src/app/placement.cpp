/*
 * Maps window names to numeric ids and converts window placements to and from the
 * "id;left;top;width;height;max;" text kept in the FormsNew list. FormatPlacement writes the six
 * fields that ParsePlacement reads back. FindPlacement and StorePlacement match entries by their
 * first field through ParsePlacement, so an entry whose id is not a number is skipped by the first
 * and left untouched by the second. ClampPlacement works on its own, fitting a stored rectangle to
 * a desktop size.
 */
#include "app/placement.h"

#include "store/fields.h"

namespace qv::app {
namespace {

// Returns the n-th ';'-separated field through store::SplitField; the callers number the fields
// from 1.
QString field(const QString& text, int n)
{
    return QString::fromStdString(store::SplitField(text.toStdString(), ';', n));
}

} // namespace

// The fixed names are checked before the numbered prefixes, so an exact "FRMSCHACH1" gives 2. As
// an example, "frmSchach1_3" becomes "FRMSCHACH1_3", matches the "FRMSCHACH1_" prefix, and its
// tail "3" gives 2000 + 3 = 2003. When the tail is not a number, the next prefix is tried, and in
// the end 0 is returned.
int FormPlacementId(const QString& windowName)
{
    const QString name = windowName.toUpper();
    struct Fixed {
        const char* name;
        int id;
    };
    static constexpr Fixed kFixed[] = {
        {"FORM1", 1},     {"FRMSCHACH1", 2}, {"FRMSCHACHPROBE", 3}, {"FRMMAIL", 13},
        {"FRMMAIL2", 14}, {"FRMOPEN", 15},   {"FRMANFLIST", 16},
    };
    for (const Fixed& f : kFixed)
        if (name == QLatin1String(f.name)) return f.id;
    const struct {
        const char* prefix;
        int base;
    } numbered[] = {{"FRMSCHACHPROBE_", 1000}, {"FRMSCHACH1_", 2000}};
    for (const auto& p : numbered) {
        const QLatin1String prefix(p.prefix);
        if (name.startsWith(prefix)) {
            bool ok = false;
            const int n = name.mid(prefix.size()).toInt(&ok);
            if (ok) return p.base + n;
        }
    }
    return 0;
}

std::optional<Placement> ParsePlacement(const QString& text)
{
    bool ok = false;
    Placement p;
    // The id is the only field that is checked. A missing or non-numeric rectangle field reads as
    // 0 through QString::toInt.
    p.id = field(text, 1).toInt(&ok);
    if (!ok) return std::nullopt;
    p.rect = QRect(field(text, 2).toInt(), field(text, 3).toInt(), field(text, 4).toInt(),
                   field(text, 5).toInt());
    // Any field 6 other than exactly "1" means not maximized.
    p.maximized = field(text, 6) == QLatin1String("1");
    return p;
}

// For example, id 2 with the rectangle (10, 20, 800, 600) and maximized gives
// "2;10;20;800;600;1;".
QString FormatPlacement(const Placement& p)
{
    return QStringLiteral("%1;%2;%3;%4;%5;%6;")
        .arg(p.id)
        .arg(p.rect.left())
        .arg(p.rect.top())
        .arg(p.rect.width())
        .arg(p.rect.height())
        .arg(p.maximized ? 1 : 0);
}

// For example, the rectangle (1900, 50, 400, 300) on a 1920x1080 desktop reaches past x = 1920, so
// left becomes 1920 - 400 = 1520.
QRect ClampPlacement(const QRect& stored, const QSize& desktop)
{
    int left = std::max(stored.left(), 0);
    int top = std::max(stored.top(), 0);
    const int width = std::max(stored.width(), 10);
    const int height = std::max(stored.height(), 10);
    if (left + width > desktop.width()) left = desktop.width() - width;
    if (top + height > desktop.height()) top = desktop.height() - height;
    return QRect(left, top, width, height);
}

std::optional<Placement> FindPlacement(const QStringList& list, int id)
{
    for (const QString& text : list)
        if (auto p = ParsePlacement(text); p && p->id == id) return p;
    return std::nullopt;
}

// Replaces the first entry with the same id in place, which keeps the list order. Otherwise the
// new entry is appended.
void StorePlacement(QStringList& list, const Placement& p)
{
    const QString text = FormatPlacement(p);
    for (QString& entry : list) {
        if (auto old = ParsePlacement(entry); old && old->id == p.id) {
            entry = text;
            return;
        }
    }
    list.append(text);
}

} // namespace qv::app
