#pragma once

// The user list `sgUser`: who is in the chat, whether they take live
// challenges, which room they are in. The server keeps it current with its
// user-list commands; this model applies them (`ULClear`, `ULAdd`, `ULDel`,
// `ULChangeStat`) and the delegate draws the live symbols and the rows of
// other rooms in blue.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <optional>

namespace qv::net {
struct ChatUser;
}

namespace qv::ui {

enum class LiveState { None, Yes, No, Playing };

// The live letter's first character: G playing, J yes, N no.
LiveState LiveStateOf(const QString& letter);
// "ja", "nein", "spielt" through the language table; empty for None.
QString LiveStateText(LiveState state);

struct UserRow {
    QString nick;
    LiveState live = LiveState::None;
    int level = 0; // client capability level
    QString room;
    QString skype; // status ";" Skype name; always empty here (no Skype)
};

class TUserListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNick, ColLive, ColRoom, ColSkype, ColumnCount };
    enum Role { LiveRole = Qt::UserRole + 1, LevelRole, OtherRoomRole };

    explicit TUserListModel(QObject* parent = nullptr);

    void setOwnNick(const QString& nick);
    const QString& ownNick() const { return m_ownNick; }

    // ULN: no users, one empty row, the count "nicht verbunden".
    void ULClear();
    // ULD. A nick already listed is updated in place, never listed twice.
    void ULAdd(const QString& live, const QString& room, const QString& nick,
               const QString& version);
    void ULAdd(const net::ChatUser& user);
    // ULW. An unknown nick changes nothing but the count text.
    void ULDel(const QString& nick);
    // ULC and ULR; the room is normalised as in ULAdd.
    void ULChangeStat(const QString& nick, std::optional<QString> liveLetter,
                      std::optional<QString> room);

    const QList<UserRow>& rows() const { return m_rows; }
    // Users listed (the empty row after ULClear does not count).
    int userCount() const;
    int rowOfNick(const QString& nick) const;
    QStringList nicks() const;
    // The room of the own row; empty while the own nick is not listed.
    const QString& ownRoom() const { return m_ownRoom; }
    bool inOtherRoom(int row) const;
    // The count panel: n + " " + "Benutzeronline", or the cleared text.
    const QString& countText() const { return m_countText; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void countTextChanged(const QString& text);
    // A user came (not one updated in place) or went.
    void userAdded(const QString& nick);
    void userRemoved(const QString& nick);
    void ownRoomChanged(const QString& room);

private:
    void updateCount();
    void recomputeOwnRoom();

    QList<UserRow> m_rows;
    QString m_ownNick;
    QString m_ownRoom;
    QString m_countText;
};

// Draws the live column as symbols (red cross, green tick, white piece) and
// the nick and room of users in other rooms in blue.
class TUserListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The symbol of a live state, drawn into `rect`.
void DrawLiveSymbol(QPainter& painter, const QRectF& rect, LiveState state);

} // namespace qv::ui
