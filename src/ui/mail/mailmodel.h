#pragma once

// The message list of the mail window (`sgm`): one row per index line of the
// chosen mailbox, or one per pinboard note. Rows are snapshots taken by
// `showNode`; the window takes a fresh one whenever the store announces a
// change, so the model never holds a reference into the index.
//
// Columns: 0 the symbol (the marker "new"/"read" as MarkerRole), 1 "ID",
// 2 the partner ("Absender" or "Empfänger"), 3 "Betreff", 4 "Datum". In the
// pinboard node column 2 is the author and column 3 the start of the note.
// Hidden per row: the index line's position and its numeric ID (as the
// store's `locate` wants them), or the note's position in the pinboard.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

namespace qv::store {
class TMailStore;
class TPinboard;
struct TMailEntry;
} // namespace qv::store

namespace qv::ui {

// The tree nodes, numbered as the window's tree counts them.
enum class MailNode : int {
    Root = 0,
    Inbox = 1,
    Outbox = 2,
    Sent = 3,
    Forum = 4,
    Pinboard = 5,
    Trash = 6,
};

// The row symbols; how they look is the window's business (mailsymbols.h).
enum class MailSymbol { Read, Unread, Outbox, ReadByRecipient, Note };

struct MailRow {
    QString marker; // "new", "read" or empty
    QString id;
    QString partner;
    QString subject;
    QString date;
    QString tip;           // the whole subject, or the whole note
    int position = -1;     // index line (or pinboard line) it was made from
    qint64 numericId = -1; // the entry's numeric ID, -1 when it has none
    bool bold = false;
    MailSymbol symbol = MailSymbol::Read;
};

// "nick (First Last)" when a name is known, else the nick.
QString PartnerText(const store::TMailEntry& entry);
// The recipient of a reply: the partner column up to its first blank.
QString ReplyRecipient(const QString& partnerColumn);
// "Betreff" of a note: the first 15 characters of the trimmed text + " ...".
QString NoteSubject(const QString& text);

class TMailListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        MarkerRole = Qt::UserRole + 1,
        PositionRole,
        NumericIdRole,
        IdRole,
        SymbolRole,
    };
    enum Column { ColSymbol = 0, ColId, ColPartner, ColSubject, ColDate, ColumnCount };

    explicit TMailListModel(QObject* parent = nullptr);

    // Fills the rows of a mail node (Inbox, Outbox, Sent, Trash) or of the
    // pinboard; any other node leaves the list empty. The sort stays.
    void showNode(MailNode node, const store::TMailStore& mail, const store::TPinboard& pinboard);
    MailNode node() const { return m_node; }

    // A header click: sorts by that column and flips the direction.
    void sortBy(int column);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_order; }

    const MailRow* rowAt(int row) const;
    // The row showing the message with that ID, -1 when none.
    int rowOfId(const QString& id) const;
    void setHeaderTexts(const QStringList& texts) { m_headers = texts; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void sortRows();

    MailNode m_node = MailNode::Root;
    std::vector<MailRow> m_rows;
    QStringList m_headers;
    int m_sortColumn = ColDate;
    Qt::SortOrder m_order = Qt::DescendingOrder;
};

} // namespace qv::ui
