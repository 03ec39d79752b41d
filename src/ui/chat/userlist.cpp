/*
 * The model keeps one UserRow per chat member and applies the server's user-list commands to them.
 * ULClear resets the list to a single empty row, ULAdd inserts a row or overwrites the one whose
 * nick matches without regard to case, ULDel removes a row, and ULChangeStat edits the live state
 * and room. Adds and deletes rebuild the count text through updateCount. recomputeOwnRoom stores
 * the own row's room and repaints every row, because the OtherRoomRole of each row depends on that
 * room. The delegate reads LiveRole and OtherRoomRole from data() to draw the live symbols and to
 * colour rows of other rooms blue.
 */
#include "ui/chat/userlist.h"

#include "app/language.h"
#include "net/services.h"
#include "ui/chat/chatformat.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace qv::ui {

using app::LookupText;

LiveState LiveStateOf(const QString& letter)
{
    // Only the first character counts, upper-cased, so "j" and "Jx" both give Yes. An empty letter
    // yields a null QChar, which matches no case and gives None.
    const QChar c = letter.isEmpty() ? QChar() : letter[0].toUpper();
    if (c == QLatin1Char('G')) return LiveState::Playing;
    if (c == QLatin1Char('J')) return LiveState::Yes;
    if (c == QLatin1Char('N')) return LiveState::No;
    return LiveState::None;
}

QString LiveStateText(LiveState state)
{
    switch (state) {
    case LiveState::Yes:
        return LookupText(QStringLiteral("ja"));
    case LiveState::No:
        return LookupText(QStringLiteral("nein"));
    case LiveState::Playing:
        return LookupText(QStringLiteral("spielt"));
    case LiveState::None:
        break;
    }
    // None, and any value outside the enum, falls through to an empty string.
    return {};
}

TUserListModel::TUserListModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The model starts in the cleared state, so a view shows one blank line and the not-connected
    // text before any ULAdd.
    ULClear();
}

void TUserListModel::setOwnNick(const QString& nick)
{
    m_ownNick = nick;
    recomputeOwnRoom();
}

void TUserListModel::ULClear()
{
    beginResetModel();
    // The list is never empty. The single blank row stands for "no users"; ULAdd fills it in place
    // and ULDel restores it.
    m_rows = {UserRow{}};
    endResetModel();
    // The text comes from the language table entry pnlUserCount of Form1, with the German fallback
    // when the entry is missing. The first add or delete overwrites it through updateCount.
    m_countText = app::LookupEntry(QStringLiteral("pnlUserCount"), QStringLiteral("Form1"));
    if (m_countText.isEmpty()) m_countText = QStringLiteral("nicht verbunden");
    Q_EMIT countTextChanged(m_countText);
    // Clearing removes the own row, so the own room becomes empty. If it had been set, every row
    // is repainted and ownRoomChanged fires.
    recomputeOwnRoom();
}

void TUserListModel::ULAdd(const net::ChatUser& user)
{
    // Field 0 of the user is passed as the room and field 2 as the version, in the string
    // overload's order: live, room, nick, version.
    ULAdd(user.live, user.fields.value(0), user.nick(), user.fields.value(2));
}

void TUserListModel::ULAdd(const QString& live, const QString& room, const QString& nick,
                           const QString& version)
{
    const QString name = nick.trimmed();
    // A blank nick is dropped without touching the count, since an empty nick marks the
    // placeholder row.
    if (name.isEmpty()) return;
    UserRow row{name,
                LiveStateOf(live.trimmed()),
                CapabilityLevel(version.trimmed()),
                NormaliseRoom(room.trimmed()),
                {}};
    // Matching ignores case, so an add of "Anna" after "anna" overwrites that row, spelling
    // included, instead of listing the nick twice.
    const int existing = rowOfNick(name);
    if (existing >= 0) {
        m_rows[existing] = row;
        Q_EMIT dataChanged(index(existing, 0), index(existing, ColumnCount - 1));
    } else if (m_rows.size() == 1 && m_rows[0].nick.isEmpty()) {
        m_rows[0] = row;
        Q_EMIT dataChanged(index(0, 0), index(0, ColumnCount - 1));
    } else {
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
        m_rows.append(row);
        endInsertRows();
    }
    updateCount();
    // Only an add of the own nick can change the own room, so other adds skip the full repaint.
    if (name.compare(m_ownNick, Qt::CaseInsensitive) == 0) recomputeOwnRoom();
    // userAdded fires for a new row and for a filled placeholder, but not for an update of a nick
    // already listed.
    if (existing < 0) Q_EMIT userAdded(name);
}

void TUserListModel::ULDel(const QString& nick)
{
    const int r = rowOfNick(nick.trimmed());
    if (r >= 0) {
        // The stored spelling is copied before the row goes, so the signal and the own-nick test
        // use the listed name rather than the argument's spelling.
        const QString name = m_rows[r].nick;
        if (m_rows.size() == 1) {
            // The grid keeps one row; it stays, empty.
            m_rows[0] = UserRow{};
            Q_EMIT dataChanged(index(0, 0), index(0, ColumnCount - 1));
        } else {
            beginRemoveRows({}, r, r);
            m_rows.removeAt(r);
            endRemoveRows();
        }
        if (name.compare(m_ownNick, Qt::CaseInsensitive) == 0) recomputeOwnRoom();
        Q_EMIT userRemoved(name);
    }
    // This runs even for an unknown nick. After ULClear, for example, any ULDel replaces "nicht
    // verbunden" with "0" followed by the online text.
    updateCount();
}

void TUserListModel::ULChangeStat(const QString& nick, std::optional<QString> liveLetter,
                                  std::optional<QString> room)
{
    const int r = rowOfNick(nick.trimmed());
    if (r < 0) return;
    // An absent optional leaves its field unchanged, so one call can change the live state, the
    // room, or both.
    if (liveLetter) m_rows[r].live = LiveStateOf(liveLetter->trimmed());
    if (room) m_rows[r].room = NormaliseRoom(room->trimmed());
    Q_EMIT dataChanged(index(r, 0), index(r, ColumnCount - 1));
    // This runs whichever nick changed. It returns early when the own room stayed the same, so
    // only a change of the own row's room repaints all rows.
    recomputeOwnRoom();
}

int TUserListModel::userCount() const
{
    // Only rows with a nick count, so the lone placeholder gives 0, not 1.
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [](const UserRow& r) { return !r.nick.isEmpty(); }));
}

int TUserListModel::rowOfNick(const QString& nick) const
{
    // An empty nick would match the placeholder row, so it is refused. This also makes the
    // own-room lookup return -1 until setOwnNick is called.
    if (nick.isEmpty()) return -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].nick.compare(nick, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QStringList TUserListModel::nicks() const
{
    QStringList out;
    for (const UserRow& r : m_rows)
        if (!r.nick.isEmpty()) out.append(r.nick);
    return out;
}

bool TUserListModel::inOtherRoom(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows[row].nick.isEmpty()) return false;
    // The comparison is exact and case-sensitive on the normalised rooms. While the own nick is
    // unlisted the own room is empty, so every listed user with a non-empty room counts as being
    // in another room.
    return m_rows[row].room != m_ownRoom;
}

void TUserListModel::updateCount()
{
    // Three named rows, for example, give "3 " followed by the translated Benutzeronline.
    m_countText = QString::number(userCount()) + QLatin1Char(' ') +
                  LookupText(QStringLiteral("Benutzeronline"));
    Q_EMIT countTextChanged(m_countText);
}

void TUserListModel::recomputeOwnRoom()
{
    const int r = rowOfNick(m_ownNick);
    const QString room = r >= 0 ? m_rows[r].room : QString();
    if (room == m_ownRoom) return;
    m_ownRoom = room;
    // Every row's colour depends on the own room.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
    Q_EMIT ownRoomChanged(room);
}

int TUserListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent has no children, as a flat table model requires.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TUserListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TUserListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const UserRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColNick:
            return r.nick;
        case ColLive:
            return LiveStateText(r.live);
        case ColRoom:
            return r.room;
        case ColSkype:
            return r.skype;
        default:
            return {};
        }
    case Qt::ToolTipRole:
        // The tooltip is given only in the live column, where the delegate draws a symbol instead
        // of the word.
        return index.column() == ColLive ? LiveStateText(r.live) : QVariant();
    case LiveRole:
        // The enum travels as an int; the delegate casts it back to LiveState.
        return static_cast<int>(r.live);
    case LevelRole:
        return r.level;
    case OtherRoomRole:
        return inOtherRoom(index.row());
    default:
        return {};
    }
}

QVariant TUserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case ColNick:
        return LookupText(QStringLiteral("Nickname"));
    case ColLive:
        return LookupText(QStringLiteral("live"));
    case ColRoom:
        return LookupText(QStringLiteral("raum"));
    default:
        return QString();
    }
}

Qt::ItemFlags TUserListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DrawLiveSymbol(QPainter& p, const QRectF& rect, LiveState state)
{
    // The symbol is a square 4 pixels smaller than the cell's shorter side. An 18-pixel-high cell
    // gives s = 14; a cell whose shorter side is 6 or less draws nothing.
    const qreal s = std::min(rect.width(), rect.height()) - 4;
    if (s <= 2 || state == LiveState::None) return;
    const QRectF box(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is a fifth of the side but at least 2 pixels: s = 14 gives 2.8, s = 8 gives 2.
    const qreal w = std::max<qreal>(2.0, s / 5);
    switch (state) {
    case LiveState::No: {
        // The cross is inset by the stroke width so the round caps stay inside the box. It is
        // drawn twice: orange shifted 1.2 pixels down and right, then red on top, so the orange
        // shows as a shadow.
        const auto cross = [&](QPointF off, const QColor& c) {
            p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
            const QRectF b = box.adjusted(w, w, -w, -w).translated(off);
            p.drawLine(b.topLeft(), b.bottomRight());
            p.drawLine(b.topRight(), b.bottomLeft());
        };
        cross({1.2, 1.2}, QColor(254, 130, 54));
        cross({0, 0}, QColor(220, 0, 0));
        break;
    }
    case LiveState::Yes: {
        QPainterPath tick;
        // The tick's points are fractions of the box. For s = 14 it runs from (2.1, 7.7) down to
        // (5.88, 11.48) and up to (12.32, 2.52), relative to the box's top-left corner.
        tick.moveTo(box.left() + s * 0.15, box.top() + s * 0.55);
        tick.lineTo(box.left() + s * 0.42, box.top() + s * 0.82);
        tick.lineTo(box.left() + s * 0.88, box.top() + s * 0.18);
        p.setPen(QPen(QColor(0, 150, 0), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        // A thinner bright green stroke, shifted up and left by a quarter of the width, lies over
        // the dark green one as a highlight.
        p.setPen(QPen(QColor(0, 255, 0), std::max<qreal>(1.0, w / 3), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPath(tick.translated(-w / 4, -w / 4));
        break;
    }
    case LiveState::Playing: {
        // A White knight: the member is at the board.
        QFont f = QApplication::font();
        f.setPixelSize(int(s * 1.1));
        p.setFont(f);
        QPainterPath knight;
        // The glyph is turned into a path so it can be filled white with a black outline,
        // independent of how the font would colour it.
        knight.addText(0, 0, f, QString(QChar(0x265E)));
        const QRectF kb = knight.boundingRect();
        // The glyph's bounds are scaled uniformly to fit s. The QTransform steps act on points in
        // reverse order: the glyph centre moves to the origin, is scaled, then moves to the box
        // centre.
        const qreal scale = std::min(s / kb.width(), s / kb.height());
        QTransform t;
        t.translate(box.center().x(), box.center().y());
        t.scale(scale, scale);
        t.translate(-kb.center().x(), -kb.center().y());
        const QPainterPath shape = t.map(knight);
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(Qt::white);
        p.drawPath(shape);
        break;
    }
    case LiveState::None:
        break;
    }
    p.restore();
}

void TUserListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    if (index.column() == TUserListModel::ColLive) {
        // The text is cleared so the style still draws the background, selection and focus, but
        // not the word that the symbol replaces.
        opt.text.clear();
        const QWidget* w = opt.widget;
        (w ? w->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        DrawLiveSymbol(*painter, opt.rect,
                       static_cast<LiveState>(index.data(TUserListModel::LiveRole).toInt()));
        return;
    }
    // Nick and room cells of other-room users turn blue only when unselected, so a selected row
    // keeps the style's highlight colours. The Skype column is never recoloured.
    if (!selected && index.column() != TUserListModel::ColSkype &&
        index.data(TUserListModel::OtherRoomRole).toBool()) {
        opt.palette.setColor(QPalette::Text, QColor(0, 0, 255));
        opt.palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    }
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())
        ->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

QSize TUserListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The base hint measures the state word, so the live column is widened to at least 28 pixels
    // to leave room for the symbol.
    if (index.column() == TUserListModel::ColLive) s.setWidth(std::max(s.width(), 28));
    return s;
}

} // namespace qv::ui
