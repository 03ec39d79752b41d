#include "ui/mail/mailmodel.h"

#include "store/mailstore.h"
#include "store/pinboard.h"
#include "ui/mail/mailsymbols.h"

#include <QFont>
#include <QTextDocument>

#include <algorithm>

namespace qv::ui {
namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

bool inNode(MailNode node, const std::string& box)
{
    switch (node) {
    case MailNode::Inbox:
        return box == "in" || box == "new";
    case MailNode::Outbox:
        return box == "out";
    case MailNode::Sent:
        return box == "send";
    case MailNode::Trash:
        return box == "trash";
    default:
        return false;
    }
}

// IDs compare as numbers where both are numbers, so that 9 comes before 10.
int compareIds(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const qulonglong na = a.toULongLong(&okA);
    const qulonglong nb = b.toULongLong(&okB);
    if (okA && okB) return na < nb ? -1 : (na > nb ? 1 : 0);
    if (okA != okB) return okA ? -1 : 1;
    return a.compare(b);
}

int compareRows(const MailRow& a, const MailRow& b, int column)
{
    switch (column) {
    case TMailListModel::ColSymbol:
        return a.marker.compare(b.marker);
    case TMailListModel::ColId:
        return compareIds(a.id, b.id);
    case TMailListModel::ColPartner:
        return a.partner.compare(b.partner, Qt::CaseInsensitive);
    case TMailListModel::ColSubject:
        return a.subject.compare(b.subject, Qt::CaseInsensitive);
    default:
        // "yyyy-mm-dd hh:nn" sorts as text; equal dates fall back to the ID.
        if (const int c = a.date.compare(b.date)) return c;
        return compareIds(a.id, b.id);
    }
}

} // namespace

QString PartnerText(const store::TMailEntry& entry)
{
    const QString name = (qs(entry.firstName) + QLatin1Char(' ') + qs(entry.lastName)).trimmed();
    if (name.isEmpty()) return qs(entry.partner);
    return qs(entry.partner) + QStringLiteral(" (") + name + QLatin1Char(')');
}

QString ReplyRecipient(const QString& partnerColumn)
{
    const QString t = partnerColumn.trimmed();
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    return blank < 0 ? t : t.left(blank);
}

QString NoteSubject(const QString& text)
{
    return text.trimmed().left(15) + QStringLiteral(" ...");
}

TMailListModel::TMailListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TMailListModel::showNode(MailNode node, const store::TMailStore& mail,
                              const store::TPinboard& pinboard)
{
    beginResetModel();
    m_node = node;
    m_rows.clear();
    if (node == MailNode::Pinboard) {
        const auto& lines = pinboard.lines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto note = store::ParsePinnLine(lines[i]);
            MailRow r;
            r.id = qs(note.id);
            r.partner = qs(note.nick);
            r.subject = NoteSubject(qs(note.text));
            r.tip = qs(note.text).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            r.date = qs(note.date);
            r.position = static_cast<int>(i);
            r.symbol = MailSymbol::Note;
            m_rows.push_back(std::move(r));
        }
        // An empty pinboard still shows one (empty) row.
        if (m_rows.empty()) {
            MailRow empty;
            empty.symbol = MailSymbol::Note;
            m_rows.push_back(empty);
        }
    } else {
        const auto& entries = mail.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            if (!inNode(node, e.box())) continue;
            MailRow r;
            r.id = qs(e.id);
            r.partner = PartnerText(e);
            r.subject = qs(e.subject);
            r.tip = r.subject;
            r.date = qs(e.date);
            r.position = static_cast<int>(i);
            r.numericId = e.numericId;
            if (e.box() == "new") {
                r.marker = QStringLiteral("new");
                r.bold = true;
            } else if (node == MailNode::Sent && e.folder == "send,read") {
                r.marker = QStringLiteral("read");
            }
            if (node == MailNode::Outbox)
                r.symbol = MailSymbol::Outbox;
            else if (node == MailNode::Sent)
                r.symbol = r.marker == QLatin1String("read") ? MailSymbol::ReadByRecipient
                                                             : MailSymbol::Unread;
            else if (r.marker == QLatin1String("new"))
                r.symbol = MailSymbol::Unread;
            m_rows.push_back(std::move(r));
        }
    }
    // Notes keep the pinboard's own order (newest first by ID); only a
    // click on a column sorts them otherwise.
    if (node != MailNode::Pinboard) sortRows();
    endResetModel();
}

void TMailListModel::sortBy(int column)
{
    if (column < 0 || column >= ColumnCount) return;
    beginResetModel();
    m_sortColumn = column;
    m_order = m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortRows();
    endResetModel();
}

void TMailListModel::sortRows()
{
    const int column = m_sortColumn;
    const bool descending = m_order == Qt::DescendingOrder;
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [column, descending](const MailRow& a, const MailRow& b) {
                         const int c = compareRows(a, b, column);
                         return descending ? c > 0 : c < 0;
                     });
}

const MailRow* TMailListModel::rowAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

int TMailListModel::rowOfId(const QString& id) const
{
    if (id.isEmpty()) return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id) return static_cast<int>(i);
    return -1;
}

int TMailListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TMailListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TMailListModel::data(const QModelIndex& index, int role) const
{
    const MailRow* r = rowAt(index.row());
    if (!r) return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColId:
            return r->id;
        case ColPartner:
            return r->partner;
        case ColSubject:
            return r->subject;
        case ColDate:
            return r->date;
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == ColSymbol && !(r->id.isEmpty() && m_node == MailNode::Pinboard))
            return MailSymbolIcon(r->symbol);
        return {};
    case Qt::FontRole:
        if (r->bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ToolTipRole:
        // The tip is a member's text: shown as it stands, never as markup.
        return index.column() == ColSubject && !r->tip.isEmpty()
                   ? QVariant(Qt::convertFromPlainText(r->tip, Qt::WhiteSpaceNormal))
                   : QVariant();
    case MarkerRole:
        return r->marker;
    case PositionRole:
        return r->position;
    case NumericIdRole:
        return r->numericId;
    case IdRole:
        return r->id;
    case SymbolRole:
        return r->id.isEmpty() && m_node == MailNode::Pinboard ? QVariant()
                                                               : QVariant(int(r->symbol));
    default:
        return {};
    }
}

QVariant TMailListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_headers.value(section);
}

} // namespace qv::ui
