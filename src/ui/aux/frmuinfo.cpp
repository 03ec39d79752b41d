/*
 * Shows one member's profile, statistics and picture, and prints them as a report. lookup sends a
 * single request through the session's search service, and the answer comes back as three signals.
 * The profile fills the labels named in kRows. The statistics fill the kStatRows labels and the
 * pie chart. The closing reply either reports an unknown nick or starts a picture download, which
 * TWebClient completes through pictureLoaded. At most one window lives in g_window and is reused.
 * The report and value() read back whatever the controls show at that moment, so printing reflects
 * the last replies received.
 */
#include "ui/aux/frmuinfo.h"
#include "ui/chat/smileys.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/frmsok.h"
#include "net/webclient.h"
#include "ui/main/dialogs.h"
#include "ui/main/translateform.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The one window. It deletes itself on close (WA_DeleteOnClose), and the QPointer then reads null,
// so ShowUserInfo builds a fresh one next time.
QPointer<TfrmUInfo> g_window;

QString lang(const char* key)
{
    return app::LookupText(QString::fromLatin1(key));
}

// The profile's rows: control name, German caption (the language table
// translates it), field.
struct ProfileRow {
    const char* name;
    const char* caption;
};
// Table order is grid row order. name is the value label's object name and its key in m_values,
// and the caption label is named name + "Caption". The "lbStufe" row also gets the emblem labels.
constexpr std::array<ProfileRow, 16> kRows{{
    {"lbName", "Name:"},
    {"lbTitel", "Titel:"},
    {"lbEMail", "EMail:"},
    {"lbElo", "QV-Elo:"},
    {"lbRang", "QV-Elo Rang:"},
    {"lbZugang", "letzter Zugang:"},
    {"lbBesuche", "Besuche:"},
    {"lbStaerke", "Spielstärke:"},
    {"lbSeit", "Nutzer seit:"},
    {"lbGeschlecht", "Geschlecht:"},
    {"lbGeburt", "Geburtsdatum:"},
    {"lbHomepage", "Homepage:"},
    {"lbStadt", "Stadt:"},
    {"lbLand", "Land:"},
    {"lbComputer", "Computerbenutzung:"},
    {"lbStufe", "Erfahrungsstufe:"},
}};

// The report's captions are fixed German texts.
constexpr std::array<std::pair<const char*, const char*>, 15> kReportRows{{
    {"Name:", "lbName"},
    {"Titel:", "lbTitel"},
    {"EMail:", "lbEMail"},
    {"QV-Elo:", "lbElo"},
    {"QV-Elo Rang:", "lbRang"},
    {"letzter Zugang:", "lbZugang"},
    {"Besuche", "lbBesuche"},
    {"Spielstärke", "lbStaerke"},
    {"Nutzer seit:", "lbSeit"},
    {"Geschlecht:", "lbGeschlecht"},
    {"Geburtsdatum:", "lbGeburt"},
    {"Homepage:", "lbHomepage"},
    {"Stadt", "lbStadt"},
    {"Land", "lbLand"},
    {"Computernutzung:", "lbComputer"},
}};

// The statistics reply: field and language key; field 15 takes "%" as its
// second argument.
constexpr std::array<std::pair<int, const char*>, 15> kStatRows{{
    {2, "uipal"},
    {3, "uipab"},
    {4, "uigew"},
    {5, "uima"},
    {6, "uiau"},
    {7, "uizue"},
    {8, "uiabbr"},
    {9, "uigverl"},
    {10, "uima"},
    {11, "uiau"},
    {12, "uizue"},
    {13, "uiabbr"},
    {14, "uivrem"},
    {15, "uivquo"},
    {16, "uivdel"},
}};

// The project's own artwork for the report: a painted logo and title tile.
QPixmap reportLogo()
{
    // A fixed 360×72 picture. renderReport scales it to 18 mm high and keeps its 5:1 ratio, so it
    // is 90 mm wide.
    QPixmap pm(360, 72);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 72, 104));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 64, 64), 10, 10);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(44);
    p.setFont(f);
    p.drawText(QRectF(4, 4, 64, 64), Qt::AlignCenter, QString(QChar(0x265E)));
    p.setPen(QColor(40, 72, 104));
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(80, 4, 280, 64), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Quorvel"));
    return pm;
}

// One 64×40 gradient tile. renderReport stretches ten of them across the page width to form the
// title strip.
QPixmap reportTile()
{
    QPixmap pm(64, 40);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 40);
    g.setColorAt(0, QColor(70, 110, 150));
    g.setColorAt(1, QColor(30, 58, 88));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(255, 255, 255, 40));
    p.drawLine(0, 39, 63, 39);
    return pm;
}

// A reply the window cannot show is traced; the window stays as it is.
template <class Show> void guarded(Show show)
{
    // Only std::exception is caught; anything else passes through to the caller. Labels already
    // set before a throw keep their new text.
    try {
        show();
    } catch (const std::exception& e) {
        app::WriteTrace(QStringLiteral("TfrmUInfo.userInfo: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Only the first comma is replaced, e.g. "1520,34" becomes "1520 - 34 gewertete Partien". A field
// without a comma just gets the suffix.
QString UInfoRatingText(const QString& field)
{
    QString text = field;
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0) text.replace(comma, 1, QStringLiteral(" - "));
    // The same text in both languages.
    return text + QStringLiteral(" gewertete Partien");
}

// Only the first character counts, case-sensitive: "m…" and "w…" map to their keys, and anything
// else maps to "keineAngabe", including an empty field or "M". The result is a language key, not
// display text.
QString UInfoGenderKey(const QString& field)
{
    if (field.startsWith(QLatin1Char('m'))) return QStringLiteral("maennlich");
    if (field.startsWith(QLatin1Char('w'))) return QStringLiteral("weiblich");
    return QStringLiteral("keineAngabe");
}

QUrl UInfoHomepageUrl(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty()) return {};
    // Values that already carry a web scheme are kept (https included, which
    // a blind "http://" in front would break).
    const bool hasScheme = v.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           v.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    QUrl url(hasScheme ? v : QStringLiteral("http://") + v, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

QUrl UInfoMailUrl(const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty() || v.contains(QLatin1Char('?')) || v.contains(QLatin1Char('&'))) return {};
    QUrl url(QStringLiteral("mailto:") + v, QUrl::TolerantMode);
    return url.isValid() ? url : QUrl();
}

// The smiley table is walked from its end, so when several entries match case-insensitively the
// last one in the table wins. With no match the pixmap is null, and showProfile leaves that emblem
// empty.
QPixmap UInfoEmblemPicture(const QString& item, qreal dpr)
{
    const auto& table = SmileyTable();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const QStringView text(it->text.data(), qsizetype(it->text.size()));
        if (text.compare(item, Qt::CaseInsensitive) == 0)
            return QPixmap::fromImage(SmileyPicture(it->picture, dpr));
    }
    return {};
}

// Splitting at ']' peels leading bracketed items off. Example: "[a][b]Meister" gives emblems "[a]"
// and "[b]" and text "Meister". The first piece not starting with '[' becomes the text and later
// pieces are not used. A field without ']' becomes text whole, and "[a]" alone gives one emblem
// and empty text.
UInfoRank UInfoParseRank(const QString& field)
{
    UInfoRank rank;
    const QStringList pieces = field.split(QLatin1Char(']'));
    for (const QString& piece : pieces) {
        if (!piece.startsWith(QLatin1Char('['))) {
            rank.text = piece;
            break;
        }
        rank.emblems.append(piece + QLatin1Char(']'));
    }
    return rank;
}

// Wraps once in either direction: 358+3 gives 1 and 1−3 gives 358. Exactly 360 is kept, so steps
// must stay within ±360.
int UInfoTurn(int angle, int step)
{
    angle += step;
    if (angle < 0) angle += 360;
    if (angle > 360) angle -= 360;
    return angle;
}

// --- TfrmUInfo -------------------------------------------------------------------

TfrmUInfo::TfrmUInfo(net::ClientSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session),
      m_web(std::make_unique<net::TWebClient>(session.state())),
      m_open([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("frmUInfo"));
    // The window deletes itself on close, which is what clears g_window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Benutzerinformationen"));

    auto* top = new QHBoxLayout;
    auto* lbNick = new QLabel(QStringLiteral("Benutzerinfo:"), this);
    lbNick->setObjectName(QStringLiteral("lbBenutzerinfo"));
    edn = new QLineEdit(this);
    edn->setObjectName(QStringLiteral("edn"));
    // eventFilter catches Return, Enter, Escape and Tab here before the line edit sees them.
    edn->installEventFilter(this);
    btnDruck = new QPushButton(QStringLiteral("Drucken"), this);
    btnDruck->setObjectName(QStringLiteral("btnDruck"));
    top->addWidget(lbNick);
    top->addWidget(edn, 1);
    top->addWidget(btnDruck);

    auto* gbInfo = new QGroupBox(QLatin1Char(' ') + lang("Benutzerinfos") + QLatin1Char(' '), this);
    gbInfo->setObjectName(QStringLiteral("gbInfo"));
    auto* grid = new QGridLayout(gbInfo);
    int row = 0;
    // One caption/value pair per kRows entry. Value labels are selectable, so a member's text can
    // be copied.
    for (const ProfileRow& r : kRows) {
        auto* caption = new QLabel(QString::fromUtf8(r.caption), gbInfo);
        caption->setObjectName(QString::fromLatin1(r.name) + QStringLiteral("Caption"));
        auto* value = new QLabel(gbInfo);
        value->setObjectName(QString::fromLatin1(r.name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A member's field may be thousands of characters long: the window
        // keeps its width and the label cuts the text instead.
        value->setMinimumWidth(1);
        grid->addWidget(caption, row, 0, Qt::AlignTop);
        // In this row the fixed set of emblem labels sits before the text label. That caps how
        // many emblems can show, and m_rankText points at this value label.
        if (QLatin1String(r.name) == QLatin1String("lbStufe")) {
            auto* box = new QHBoxLayout;
            for (auto& e : m_emblems) {
                e = new QLabel(gbInfo);
                e->setFixedSize(20, 20);
                box->addWidget(e);
            }
            box->addWidget(value, 1);
            m_rankText = value;
            grid->addLayout(box, row, 1);
        } else {
            grid->addWidget(value, row, 1);
        }
        // m_values is how showProfile, value() and eventFilter reach a value label by its object
        // name.
        m_values[QString::fromLatin1(r.name)] = value;
        ++row;
    }
    // E-mail and homepage are styled as links. Their clicks arrive in eventFilter as mouse
    // releases, not as label signals.
    for (const char* link : {"lbEMail", "lbHomepage"}) {
        QLabel* l = m_values[QString::fromLatin1(link)];
        l->setCursor(Qt::PointingHandCursor);
        l->setStyleSheet(QStringLiteral("color: #1a4f8a; text-decoration: underline;"));
        l->installEventFilter(this);
    }
    auto* lbBeschr = new QLabel(QStringLiteral("Kurzbeschreibung:"), gbInfo);
    lbBeschr->setObjectName(QStringLiteral("lbKurzbeschreibung"));
    memBeschr = new QPlainTextEdit(gbInfo);
    memBeschr->setObjectName(QStringLiteral("memBeschr"));
    memBeschr->setReadOnly(true);
    memBeschr->setMaximumHeight(80);
    // Filtered so that Escape inside the description closes the window, as it does elsewhere.
    memBeschr->installEventFilter(this);
    grid->addWidget(lbBeschr, row, 0, Qt::AlignTop);
    grid->addWidget(memBeschr, row, 1);
    grid->setColumnStretch(1, 1);

    auto* pictureBox = new QGroupBox(this);
    pictureBox->setObjectName(QStringLiteral("gbBild"));
    pictureBox->setFixedWidth(180);
    auto* pv = new QVBoxLayout(pictureBox);
    // "KeinBild" shows until a picture loads. The picture label and the progress bar stay hidden
    // until a picture reply arrives.
    lbkb = new QLabel(lang("KeinBild"), pictureBox);
    lbkb->setObjectName(QStringLiteral("lbkb"));
    lbkb->setAlignment(Qt::AlignCenter);
    m_picture = new QLabel(pictureBox);
    m_picture->setObjectName(QStringLiteral("imgBild"));
    m_picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_picture->setMinimumHeight(180);
    m_picture->hide();
    m_progress = new QProgressBar(pictureBox);
    m_progress->setObjectName(QStringLiteral("pbBild"));
    m_progress->hide();
    pv->addWidget(lbkb);
    pv->addWidget(m_picture, 1);
    pv->addWidget(m_progress);

    auto* gbStat = new QGroupBox(QLatin1Char(' ') + lang("Statistik") + QLatin1Char(' '), this);
    gbStat->setObjectName(QStringLiteral("gbStat"));
    auto* sv = new QVBoxLayout(gbStat);
    // One label per kStatRows entry in the same order. showStatistics and statistics() address
    // them by this index.
    for (std::size_t i = 0; i < kStatRows.size(); ++i) {
        auto* l = new QLabel(gbStat);
        l->setObjectName(QStringLiteral("lbStat%1").arg(i + 1));
        // Won and lost by ... are indented under their totals.
        const int f = kStatRows[i].first;
        // Fields 5–8 and 10–13 get a 16-pixel indent. renderReport turns that into roughly 4 mm.
        if ((f >= 5 && f <= 8) || (f >= 10 && f <= 13)) l->setIndent(16);
        sv->addWidget(l);
        m_stats.append(l);
    }
    sv->addStretch(1);

    // After addSeries the chart owns the series, and the chart view shows the chart.
    m_pie = new QPieSeries;
    m_chart = new QChart;
    m_chart->addSeries(m_pie);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(2, 2, 2, 2));
    m_chartView = new QChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("chart"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumSize(260, 220);
    btnl = new QPushButton(QStringLiteral("<"), this);
    btnl->setObjectName(QStringLiteral("btnl"));
    btnr = new QPushButton(QStringLiteral(">"), this);
    btnr->setObjectName(QStringLiteral("btnr"));
    // Both turn buttons are checkable. turnButtonToggled keeps at most one of them checked.
    for (QPushButton* b : {btnl, btnr}) {
        b->setCheckable(true);
        b->setFixedWidth(28);
        connect(b, &QPushButton::toggled, this, [this, b](bool on) { turnButtonToggled(b, on); });
    }
    // Every 100 ms turnTick turns the pie 3 degrees, which is 30 degrees a second.
    m_turnTimer = new QTimer(this);
    m_turnTimer->setInterval(100);
    connect(m_turnTimer, &QTimer::timeout, this, &TfrmUInfo::turnTick);
    auto* turn = new QHBoxLayout;
    turn->addStretch(1);
    turn->addWidget(btnl);
    turn->addWidget(btnr);

    auto* right = new QVBoxLayout;
    right->addWidget(m_chartView, 1);
    right->addLayout(turn);
    right->addWidget(gbStat);

    auto* left = new QVBoxLayout;
    auto* upper = new QHBoxLayout;
    upper->addWidget(gbInfo, 1);
    upper->addWidget(pictureBox);
    left->addLayout(upper, 1);

    auto* body = new QHBoxLayout;
    body->addLayout(left, 3);
    body->addLayout(right, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);
    resize(980, 600);

    // Translation runs once every child exists with its object name, and the reply signals are
    // connected last.
    TranslateForm(objectName(), this);
    connectServices();
}

TfrmUInfo::~TfrmUInfo() = default;

void TfrmUInfo::connectServices()
{
    net::SearchService& search = m_session.search();
    connect(
        &search, &net::SearchService::userProfile, this,
        [this](const protocol::reply::UserInfoProfile& p) { guarded([&] { showProfile(p); }); });
    // The nick goes first so that kStatRows field n reads list entry n−1. Field 2, for example, is
    // st.figures[0].
    connect(&search, &net::SearchService::userStats, this,
            [this](const protocol::reply::UserInfoStats& st) {
                // The statistics rows name their figures by position, the
                // nick being the first.
                QStringList figures{QString::fromStdString(st.nick)};
                for (const std::string& v : st.figures)
                    figures.append(QString::fromStdString(v));
                guarded([&] { showStatistics(figures); });
            });
    connect(
        &search, &net::SearchService::userInfoEnd, this,
        [this](const protocol::reply::UserInfoEnd& e) { guarded([&] { showPictureReply(e); }); });
    connect(m_web.get(), &net::TWebClient::pictureLoaded, this, &TfrmUInfo::pictureLoaded);
    // QProgressBar takes int, so both figures are clamped to INT_MAX. An unknown total (0 or less)
    // sets the maximum to 0, which turns the bar into a busy indicator.
    connect(m_web.get(), &net::TWebClient::pictureProgress, this,
            [this](qint64 received, qint64 total) {
                m_progress->setMaximum(total > 0 ? int(std::min<qint64>(total, INT_MAX)) : 0);
                m_progress->setValue(int(std::min<qint64>(received, INT_MAX)));
            });
    connect(btnDruck, &QPushButton::clicked, this, &TfrmUInfo::btnDruckClick);
}

// Only the request is sent here; the controls change when the three replies arrive. show, raise
// and activate bring an already open window to the front.
void TfrmUInfo::lookup(const QString& nick)
{
    // The report keeps the nick of the profile shown until another arrives:
    // a nick the server does not know leaves the shown member's data.
    m_session.search().requestUserInfo(nick);
    show();
    raise();
    activateWindow();
}

// Special controls are checked first, then the kRows labels. An unknown name yields an empty
// string, and renderReport calls this for each kReportRows name.
QString TfrmUInfo::value(const QString& name) const
{
    if (name == QLatin1String("edn")) return edn->text();
    if (name == QLatin1String("memBeschr")) return memBeschr->toPlainText();
    if (name == QLatin1String("lbkb")) return lbkb->text();
    const auto it = m_values.find(name);
    return it == m_values.end() ? QString() : it->second->text();
}

// Texts in kStatRows order, as showStatistics last set them.
QStringList TfrmUInfo::statistics() const
{
    QStringList out;
    for (QLabel* l : m_stats)
        out.append(l->text());
    return out;
}

// isVisibleTo(this) gives the label's own state, so the answer holds even while the window itself
// is hidden. A shown label that lost its pixmap counts as no picture.
bool TfrmUInfo::hasPicture() const
{
    return m_picture->isVisibleTo(const_cast<TfrmUInfo*>(this)) && !m_picture->pixmap().isNull();
}

// Every kRows label is overwritten. The nick, e-mail and homepage are also kept raw, for the
// report title and for link clicks.
void TfrmUInfo::showProfile(const protocol::reply::UserInfoProfile& p)
{
    const auto q = [](const std::string& t) { return QString::fromStdString(t); };
    m_nick = q(p.nick);
    edn->setText(q(p.nick));
    m_values[QStringLiteral("lbName")]->setText(q(p.firstName) + QLatin1Char(' ') + q(p.lastName));
    m_values[QStringLiteral("lbTitel")]->setText(q(p.title));
    m_email = q(p.email);
    m_values[QStringLiteral("lbEMail")]->setText(m_email);
    m_values[QStringLiteral("lbElo")]->setText(UInfoRatingText(q(p.rating)));
    m_values[QStringLiteral("lbRang")]->setText(q(p.rank));
    m_values[QStringLiteral("lbZugang")]->setText(q(p.lastLogin));
    m_values[QStringLiteral("lbBesuche")]->setText(q(p.visits));
    m_values[QStringLiteral("lbStaerke")]->setText(q(p.strength) + QStringLiteral(" (") +
                                                   lang("Selbsteinschaetzung") + QLatin1Char(')'));
    m_values[QStringLiteral("lbSeit")]->setText(q(p.memberSince));
    m_values[QStringLiteral("lbGeschlecht")]->setText(app::LookupText(UInfoGenderKey(q(p.gender))));
    m_values[QStringLiteral("lbGeburt")]->setText(q(p.birthDate));
    m_homepage = q(p.homepage);
    m_values[QStringLiteral("lbHomepage")]->setText(m_homepage);
    m_values[QStringLiteral("lbStadt")]->setText(q(p.city));
    m_values[QStringLiteral("lbLand")]->setText(q(p.country));
    // Split at the first comma: "a,b" shows "Ich: a" and "Gegner: b". Without a comma the Gegner
    // line stays empty.
    const QString computer = q(p.computerUse);
    const int comma = computer.indexOf(QLatin1Char(','));
    m_values[QStringLiteral("lbComputer")]->setText(
        lang("Ich") + QStringLiteral(": ") + (comma < 0 ? computer : computer.left(comma)) +
        QLatin1Char('\n') + lang("Gegner") + QStringLiteral(": ") +
        (comma < 0 ? QString() : computer.mid(comma + 1)));
    QString description = q(p.description);
    // Line breaks arrive as the two characters backslash and n, and are turned into real ones
    // here.
    description.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    memBeschr->setPlainText(description);

    // Cleared first, so a previous member's emblems do not remain when the new rank has fewer.
    for (QLabel* e : m_emblems)
        e->clear();
    const UInfoRank rank = UInfoParseRank(q(p.rankText));
    for (int i = 0; i < rank.emblems.size() && i < int(m_emblems.size()); ++i) {
        const QPixmap pm = UInfoEmblemPicture(rank.emblems[i], devicePixelRatioF());
        if (!pm.isNull()) m_emblems[std::size_t(i)]->setPixmap(pm);
    }
    m_rankText->setText(rank.text);
}

// Each row's first "%s" takes field − 1 from f. For field 4 that is f[3], the first figure after
// the nick. Missing entries become empty strings through value().
void TfrmUInfo::showStatistics(const QStringList& f)
{
    for (std::size_t i = 0; i < kStatRows.size(); ++i) {
        const auto& [field, key] = kStatRows[i];
        QString text = lang(key);
        text.replace(text.indexOf(QStringLiteral("%s")), 2, f.value(field - 1));
        if (field == 15 && text.contains(QStringLiteral("%s")))
            text.replace(text.indexOf(QStringLiteral("%s")), 2, QStringLiteral("%"));
        m_stats[int(i)]->setText(text);
    }
    m_pie->clear();
    bool okWon = false, okLost = false, okDrawn = false;
    // Entries 3, 8 and 13 are fields 4, 9 and 14, the figures of the uigew, uigverl and uivrem
    // rows. They are the counts for the Gewonnen, Verloren and Remis slices.
    const int won = f.value(3).trimmed().toInt(&okWon);
    const int lost = f.value(8).trimmed().toInt(&okLost);
    const int drawn = f.value(13).trimmed().toInt(&okDrawn);
    if (!okWon || !okLost || !okDrawn) {
        // The chart needs whole numbers; anything else leaves it empty.
        app::WriteTrace(QStringLiteral("TfrmUInfo: statistics without counts for the chart"));
        return;
    }
    const std::array<std::tuple<int, const char*, QColor>, 3> slices{{
        {won, "Gewonnen", QColor(0, 128, 0)},
        {lost, "Verloren", QColor(255, 0, 0)},
        {drawn, "Remis", QColor(255, 255, 0)},
    }};
    for (const auto& [count, key, colour] : slices) {
        QPieSlice* s = m_pie->append(lang(key), count);
        s->setBrush(colour);
        // A slice with count 0 keeps its legend entry but shows no label.
        s->setLabelVisible(count > 0);
    }
    // percentage() runs from 0 to 1. Example: 6 won, 3 lost and 1 drawn give "60 %", "30 %" and
    // "10 %". When all counts are 0 the sum is 0 and the labels are left empty.
    const qreal sum = m_pie->sum();
    for (QPieSlice* s : m_pie->slices())
        s->setLabel(sum > 0 ? QStringLiteral("%1 %").arg(qRound(s->percentage() * 100))
                            : QString());
    // The legend names the slices, the slices show their share.
    const auto markers = m_chart->legend()->markers(m_pie);
    // Setting the slice labels also changes the legend markers, so the markers are set back to the
    // slice names here.
    for (int i = 0; i < markers.size() && i < int(slices.size()); ++i)
        markers[i]->setLabel(lang(std::get<1>(slices[std::size_t(i)])));
}

void TfrmUInfo::showPictureReply(const protocol::reply::UserInfoEnd& end)
{
    // Code 1 means the nick is unknown. Only a message appears, and the profile shown before stays
    // as it was.
    if (end.code == 1) {
        ShowMessage(this, lang("msgUnotfound"));
        return;
    }
    m_pictureName = QString::fromStdString(end.picture).trimmed();
    lbkb->setText(lang("LadeBild"));
    lbkb->show();
    m_picture->hide();
    m_picture->clear();
    const QString dir = m_session.state().dataPath(QStringLiteral("upics"));
    const QString file = m_pictureName + QStringLiteral(".jpg");
    // The name comes from the server: only a plain picture name may name a
    // file to delete (an absolute or "../" name would reach any file), and
    // any other ends like a failed download.
    if (!net::IsValidPictureName(file)) {
        pictureLoaded(file, false);
        return;
    }
    // Any old copy is removed first, so pictureLoaded can only read a file this download wrote.
    QFile::remove(QDir(dir).filePath(file));
    m_progress->setValue(0);
    m_progress->show();
    // If the download cannot start, it ends at once like a failed one. Otherwise TWebClient's
    // pictureLoaded signal finishes the step later.
    if (!m_web->downloadPicture(file, dir)) pictureLoaded(file, false);
}

// Runs on success and on failure alike. On failure, or with an unreadable file, the picture stays
// hidden and cleared, and "KeinBild" shows again.
void TfrmUInfo::pictureLoaded(const QString& name, bool ok)
{
    m_progress->hide();
    if (ok) {
        QImageReader reader(
            QDir(m_session.state().dataPath(QStringLiteral("upics"))).filePath(name));
        reader.setAutoTransform(true);
        const QImage img = reader.read();
        if (!img.isNull()) {
            // Only larger images are shrunk, keeping their ratio, to fit 160×220. Example: 320×220
            // becomes 160×110, while smaller images are never enlarged.
            m_picture->setPixmap(QPixmap::fromImage(
                img.width() > 160 || img.height() > 220
                    ? img.scaled(160, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : img));
            m_picture->show();
        }
    }
    lbkb->setText(lang("KeinBild"));
    lbkb->setVisible(!hasPicture());
    // Focus returns to the nick field with its text selected, ready for the next nick.
    edn->setFocus();
    edn->selectAll();
    // Checking the right button starts the pie turning after each picture step, unless it is
    // already checked.
    btnr->setChecked(true);
}

// Turning one button on unchecks the other. That re-enters here with on false, but the timer keeps
// running while a button is on; it stops only when both are off.
void TfrmUInfo::turnButtonToggled(QPushButton* button, bool on)
{
    if (on) {
        QPushButton* other = button == btnl ? btnr : btnl;
        other->setChecked(false);
        m_turnTimer->start();
    } else if (!btnl->isChecked() && !btnr->isChecked()) {
        m_turnTimer->stop();
    }
}

void TfrmUInfo::turnTick()
{
    // The left button adds 3 degrees per tick and the right one subtracts 3. The end angle stays
    // 360 beyond the start, so the pie remains a full circle.
    if (btnl->isChecked())
        m_angle = UInfoTurn(m_angle, 3);
    else if (btnr->isChecked())
        m_angle = UInfoTurn(m_angle, -3);
    m_pie->setPieStartAngle(m_angle);
    m_pie->setPieEndAngle(m_angle + 360);
}

void TfrmUInfo::ednKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString nick = edn->text().trimmed();
        // ShowUserInfo checks the login and reuses g_window, which is normally this window.
        if (!nick.isEmpty()) ShowUserInfo(parentWidget(), m_session, nick);
    } else if (key == Qt::Key_Escape) {
        close();
    }
}

bool TfrmUInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (watched == edn) {
            const int k = ke->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
                ednKeyPress(k);
                return true;
            }
            // Tab is swallowed so that focus stays in the nick field.
            if (k == Qt::Key_Tab) return true;
        } else if (watched == memBeschr && ke->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        QUrl url;
        // A mouse release on a link label opens the URL built from the raw value through m_open.
        // An empty URL opens nothing, and the event still goes on to the base class.
        if (watched == m_values[QStringLiteral("lbEMail")])
            url = UInfoMailUrl(m_email);
        else if (watched == m_values[QStringLiteral("lbHomepage")])
            url = UInfoHomepageUrl(m_homepage);
        if (!url.isEmpty()) m_open(url);
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmUInfo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmUInfo::closeEvent(QCloseEvent* event)
{
    // Stops the turning, which would otherwise keep firing while the window closes.
    m_turnTimer->stop();
    QWidget::closeEvent(event);
}

// Grabs the chart view as it is currently turned. Both turn buttons are hidden for the grab, and
// both then take back btnl's earlier visibility.
QPixmap TfrmUInfo::chartPicture()
{
    const bool l = btnl->isVisible();
    btnl->hide();
    btnr->hide();
    const QPixmap pm = m_chartView->grab();
    btnl->setVisible(l);
    btnr->setVisible(l);
    return pm;
}

QString TfrmUInfo::reportTitle() const
{
    // Built from the last profile's nick, not from the nick field's current text.
    return QStringLiteral("Benutzerinfo  \"") + m_nick + QLatin1Char('"');
}

namespace {

// A4 portrait with 10 mm margins. It is applied both before the preview opens and at each render.
void setReportPage(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

} // namespace

void TfrmUInfo::renderReport(QPrinter& printer)
{
    setReportPage(printer);
    QPainter p;
    // If the printer cannot be opened, nothing is drawn.
    if (!p.begin(&printer)) return;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Device pixels per millimetre, e.g. 1200 dpi gives about 47.2. Every distance below is
    // written in millimetres through this factor.
    const double mm = printer.resolution() / 25.4;
    const int w = page.width();
    int y = 0;

    const QPixmap logo = reportLogo();
    const int logoH = int(18 * mm);
    // The width keeps the logo's ratio: 360/72 times logoH.
    p.drawPixmap(QRect(0, y, logo.width() * logoH / logo.height(), logoH), logo);
    y += logoH + int(3 * mm);

    // The title strip: ten tiles side by side, the title in white on them.
    const QPixmap tile = reportTile();
    const int tileW = w / 10;
    const int tileH = int(10 * mm);
    for (int i = 0; i < 10; ++i)
        p.drawPixmap(QRect(i * tileW, y, tileW + 1, tileH), tile);
    QFont title = p.font();
    title.setPointSizeF(14);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(int(3 * mm), y, w, tileH), Qt::AlignVCenter | Qt::AlignLeft, reportTitle());
    y += tileH + int(5 * mm);

    QFont body = p.font();
    body.setPointSizeF(10);
    body.setBold(false);
    QFont bold = body;
    bold.setBold(true);
    p.setPen(Qt::black);
    const int lineH = int(6 * mm);
    const int valueX = int(45 * mm);
    const int textW = int(110 * mm);
    // Bold caption at the left, value wrapped within 110 mm from 45 mm. y moves down by at least
    // one line, or by the wrapped height plus 1 mm.
    for (const auto& [caption, name] : kReportRows) {
        p.setFont(bold);
        p.drawText(QRect(0, y, valueX, lineH * 2), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromUtf8(caption));
        p.setFont(body);
        const QString v = value(QString::fromLatin1(name));
        const QRect r = p.boundingRect(QRect(valueX, y, textW, lineH * 4),
                                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, v);
        p.drawText(QRect(valueX, y, textW, lineH * 4),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, v);
        y += std::max(lineH, r.height() + int(1 * mm));
    }
    p.setFont(bold);
    p.drawText(QRect(0, y, valueX, lineH), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Erfahrungsstufe"));
    int x = valueX;
    // Each emblem slot moves x by 6 mm even when empty, so the rank text always starts after all
    // the slots.
    for (QLabel* e : m_emblems) {
        if (!e->pixmap().isNull()) p.drawPixmap(QRect(x, y, int(5 * mm), int(5 * mm)), e->pixmap());
        x += int(6 * mm);
    }
    p.setFont(body);
    p.drawText(QRect(x, y, textW, lineH), Qt::AlignLeft | Qt::AlignTop, m_rankText->text());
    y += lineH;
    p.setFont(bold);
    p.drawText(QRect(0, y, valueX, lineH), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Kurzbeschreibung"));
    p.setFont(body);
    // The description box is a fixed 30 mm high. y moves by that plus 3 mm whatever the text's
    // length.
    const QRect descr(valueX, y, w - valueX, int(30 * mm));
    p.drawText(descr, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, memBeschr->toPlainText());
    y += descr.height() + int(3 * mm);

    // The member's picture beside the profile, at the right.
    if (hasPicture()) {
        const QPixmap pm = m_picture->pixmap();
        const int ph = int(55 * mm);
        const int pw = pm.width() * ph / std::max(1, pm.height());
        // Its top is logoH + 3 mm + tileH + 5 mm, exactly where the first profile row starts. It
        // is drawn 55 mm high with its ratio kept, and std::max avoids dividing by zero.
        p.drawPixmap(QRect(w - pw, logoH + tileH + int(8 * mm), pw, ph), pm);
    }

    // The chart as the window shows it, and the statistics beside it.
    const QPixmap chart = chartPicture();
    const int ch = int(70 * mm);
    // The chart is 70 mm high with its ratio kept. The statistics run to its right, 0.8 lines
    // apart.
    const int cw = chart.width() * ch / std::max(1, chart.height());
    p.drawPixmap(QRect(0, y, cw, ch), chart);
    int sy = y;
    for (QLabel* l : m_stats) {
        p.drawText(QRect(cw + int(5 * mm) + l->indent() * int(mm) / 4, sy, w - cw, lineH),
                   Qt::AlignLeft | Qt::AlignTop, l->text());
        sy += int(lineH * 0.8);
    }
    p.setFont(body);
    // A footer at the page bottom, right-aligned: the program name and today's date.
    p.drawText(QRect(0, page.height() - lineH, w, lineH), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("Quorvel - ") +
                   QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    p.end();
}

void TfrmUInfo::btnDruckClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // The page is known before the preview lays itself out, and the preview
    // opens large enough to show a whole page.
    setReportPage(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("frmUInfoPreview"));
    // The preview asks again whenever it needs the pages, so renderReport may run several times
    // per dialog.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* pr) { renderReport(*pr); });
    const QRect screen = this->screen()->availableGeometry();
    // The width is at most 820 pixels or 90 % of the screen width, the height 90 % of the screen
    // height. The preview then fits the page into view.
    preview.resize(std::min(820, screen.width() * 9 / 10), screen.height() * 9 / 10);
    if (auto* view = preview.findChild<QPrintPreviewWidget*>()) {
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    }
    preview.exec();
}

// --- entry points ------------------------------------------------------------------

TfrmUInfo* ShowUserInfo(QWidget* parent, net::ClientSession& session, const QString& nick)
{
    // Without a login only the message appears. No window is created or changed, and the caller
    // gets nullptr.
    if (!session.session().isLoggedIn()) {
        ShowMessage(parent, lang("nichtverbunden"));
        return nullptr;
    }
    // An existing window is reused; a new one is built only after the last one was deleted.
    if (!g_window) g_window = new TfrmUInfo(session, parent);
    g_window->lookup(nick);
    return g_window;
}

TfrmUInfo* UserInfoWindow()
{
    // Null while no window exists.
    return g_window;
}

} // namespace qv::ui
