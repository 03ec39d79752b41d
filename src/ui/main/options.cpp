/*
 * Builds and runs the modal options window: nine pages chosen from a side list, filled from the
 * shared settings and written back when OK is pressed. The constructor builds every page, passes
 * the form to TranslateForm and calls loadSettings to copy TSettings into the controls.
 * OpenOptions then queues start, which fetches the online profile through the session and enables
 * the profile page when it arrives. btnOKClick checks and sends a changed profile, then copies the
 * controls back with saveSettings. It writes the settings file, the secret store and three list
 * files, and emits OptionsApplied::applied with flags for what changed. Free helpers check WAV
 * files, read and write one-entry-per-line lists and format the profile fields.
 */
#include "ui/main/options.h"

#include "app/language.h"
#include "app/secretstore.h"
#include "app/signals.h"
#include "app/trace.h"
#include "net/clientsession.h"
#include "net/storeowner.h"
#include "store/fields.h"
#include "store/localstore.h"
#include "ui/main/dialogs.h"
#include "ui/main/frmwaitstate.h"
#include "ui/main/optmail.h"
#include "ui/main/speakersound.h"
#include "ui/main/translateform.h"
#include "widgets/brett.h"
#include "widgets/pieceset.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::ui {
namespace {

// Object names of the page widgets, indexed by the Page constants. The order must match the
// captions and the build calls in the constructor, which give each page the name at its own index.
constexpr std::array<const char*, TfrmOpt::PageCount> kPageNames{
    "tsBenutzer",    "tsAllgemein", "tsBrett",      "tsSignale", "tsChatFarben",
    "tsChatEinstel", "tsPartie",    "tsKurztasten", "tsSkype"};
// The heading of each page; the Skype page has none of its own and shows
// its tab caption.
constexpr std::array<const char*, TfrmOpt::PageCount> kPageHeadings{
    "benutzereinstel",   "allgemeineEinstel", "SchachbrettEinstel",
    "akustischeSignale", "FarbgebungChat",    "ChatEinstel",
    "PartieEinstel",     "ChatKurztasten",    ""};

// Virtual-key codes of the chat shortcuts: digits, then letters.
QList<int> shortcutKeys()
{
    // Builds 36 codes: 48–57 are the ASCII digits '0'–'9' and 65–90 the letters 'A'–'Z'.
    // buildShortcutPage makes one table row per code and shows each one with QChar.
    QList<int> keys;
    for (int k = 48; k <= 57; ++k)
        keys.append(k);
    for (int k = 65; k <= 90; ++k)
        keys.append(k);
    return keys;
}

// Sets the Latin-1 object name and returns the same pointer, so a widget can be created, named and
// assigned in a single expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text)
{
    return named(new QCheckBox(text, parent), name);
}

QRadioButton* radio(QWidget* parent, const char* name, const QString& text)
{
    return named(new QRadioButton(text, parent), name);
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    return named(new QPushButton(text, parent), name);
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    return named(new QLabel(text, parent), name);
}

// A maxLength of zero or less leaves the line edit's default limit in place.
QLineEdit* edit(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* e = named(new QLineEdit(parent), name);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

} // namespace

// Walks the RIFF chunks of the file. It returns true only for a "RIFF"…"WAVE" header followed by a
// "fmt " chunk with an accepted format tag, 1 to 8 channels and non-zero bits per sample, and then
// a non-empty "data" chunk. For example, header, a 16-byte fmt chunk and a 1000-byte data chunk
// give true. If data comes before fmt, the result is false. Any short read or failed seek gives
// false.
bool IsPlayableWav(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // The 12-byte header is "RIFF", a 4-byte size that is not checked, then "WAVE" at offset 8.
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") return false;
    bool haveFormat = false;
    // At most 64 chunk headers are examined, so a file made of endless small chunks cannot keep
    // the loop going.
    for (int chunks = 0; chunks < 64; ++chunks) {
        const QByteArray h = f.read(8);
        if (h.size() < 8) return false;
        // The chunk size is little-endian in bytes 4–7 of the 8-byte chunk header. For example,
        // bytes 10 00 00 00 give 16.
        const quint32 size = quint32(quint8(h[4])) | quint32(quint8(h[5])) << 8 |
                             quint32(quint8(h[6])) << 16 | quint32(quint8(h[7])) << 24;
        const QByteArray id = h.left(4);
        if (id == "fmt ") {
            // Only the first 16 bytes of the fmt chunk are read. A chunk shorter than that fails
            // at the next check, so the skip below never subtracts past zero.
            const QByteArray fmt = f.read(qMin<quint32>(size, 16));
            if (fmt.size() < 16) return false;
            // Format tag at offsets 0–1, channel count at 2–3 and bits per sample at 14–15 of the
            // standard WAVE fmt layout, all little-endian.
            const int format = quint8(fmt[0]) | quint8(fmt[1]) << 8;
            const int channels = quint8(fmt[2]) | quint8(fmt[3]) << 8;
            const int bits = quint8(fmt[14]) | quint8(fmt[15]) << 8;
            if ((format != 1 && format != 3 && format != 0xFFFE) || channels < 1 || channels > 8 ||
                bits == 0)
                return false;
            haveFormat = true;
            // Skips the rest of the fmt chunk plus the pad byte that follows an odd size. A size
            // of 18 reads 16 and skips 2; a size of 17 reads 16 and skips 1 + 1.
            if (!f.seek(f.pos() + (size - quint32(fmt.size())) + (size & 1))) return false;
        } else if (id == "data") {
            // The first data chunk ends the walk. Its contents are never read; only whether fmt
            // came before it and whether its size is non-zero decide the result.
            return haveFormat && size > 0;
        } else if (!f.seek(f.pos() + size + (size & 1))) {
            return false;
        }
    }
    // Reached after 64 chunks without a data chunk.
    return false;
}

namespace {

// n == 1 selects the WAV field; any other n selects the tune field.
QString signalField(const QString& text, int n)
{
    return n == 1 ? app::WavOfSignalText(text) : app::TuneOfSignalText(text);
}

// The signal text with field n (1 WAV, 2 tune) replaced, the other kept.
QString withSignalField(const QString& text, int n, const QString& value)
{
    // Both fields are read back and escaped again for the ';' separator, so the untouched field
    // survives unchanged. The result is "wav;tune" with no trailing separator, unlike ProfileText.
    QString wav = signalField(text, 1), tune = signalField(text, 2);
    (n == 1 ? wav : tune) = value;
    return QString::fromStdString(store::EscapeField(wav.toStdString(), ';')) + QLatin1Char(';') +
           QString::fromStdString(store::EscapeField(tune.toStdString(), ';'));
}

} // namespace

// --- OptionsApplied and the chat lists ---------------------------------------

OptionsApplied& OptionsApplied::instance()
{
    // Created on first use and never deleted, so the object outlives every options window.
    // Connections to it stay valid for the program's whole run.
    static OptionsApplied* self = new OptionsApplied;
    return *self;
}

void OptionsApplied::requestProgramEnd()
{
    // When nothing listens for programEndRequested, the application quits through a zero-delay
    // timer. The quit then runs after the current event handling has returned.
    if (isSignalConnected(QMetaMethod::fromSignal(&OptionsApplied::programEndRequested)))
        Q_EMIT programEndRequested();
    else
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// A missing or unreadable file gives an empty list. The text is decoded as UTF-8 and split at
// '\n'. Lines are not trimmed, but empty lines are dropped.
QStringList ReadChatList(const QString& path)
{
    QFile f(path);
    QStringList lines;
    // Text mode is requested, and the '\r' check below still strips a carriage return that reaches
    // a line end.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        QString l = line;
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        if (!l.isEmpty()) lines.append(l);
    }
    return lines;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves the old list in place. Every line, including the last, ends with '\n'. An empty list
// writes an empty file.
bool WriteChatList(const QString& path, const QStringList& lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (const QString& l : lines)
        f.write((l + QLatin1Char('\n')).toUtf8());
    return f.commit();
}

// Always returns exactly kProfileFields entries; missing input fields become empty strings.
QStringList CleanProfileFields(const QStringList& fields)
{
    QStringList out;
    for (int i = 0; i < kProfileFields; ++i) {
        QString f = fields.value(i);
        // Carriage returns are removed and line feeds turned into spaces, so a field cannot break
        // a single-line edit or the ';'-joined text. For example, "Berlin\r\nMitte" becomes
        // "Berlin Mitte".
        f.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (kProfileLimits[i] > 0) f.truncate(kProfileLimits[i]);
        out.append(f);
    }
    return out;
}

// Each field is escaped for ';' and followed by a ';', including the last. Eleven fields therefore
// give eleven separators.
QString ProfileText(const QStringList& fields)
{
    QString text;
    for (int i = 0; i < kProfileFields; ++i)
        text += QString::fromStdString(store::EscapeField(fields.value(i).toStdString(), ';')) +
                QLatin1Char(';');
    return text;
}

// --- the window ----------------------------------------------------------------

TfrmOpt::TfrmOpt(app::AppState& state, app::SecretStore* secrets, net::ClientSession* session,
                 QWidget* parent)
    : QDialog(parent), m_state(state), m_secrets(secrets), m_session(session)
{
    // The object name "frmOpt" is what TranslateForm receives below as the form's name.
    setObjectName(QStringLiteral("frmOpt"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    auto* layout = new QVBoxLayout(this);
    lbUeberschrift = named(new QLabel(this), "lbUeberschrift");
    QFont headingFont = lbUeberschrift->font();
    // The heading is bold and 1.3 times the default point size.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    lbUeberschrift->setFont(headingFont);
    layout->addWidget(lbUeberschrift);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    PageControl1->setUsesScrollButtons(true);
    const std::array<QString, PageCount> captions{
        QStringLiteral(" Benutzerprofil"),      QStringLiteral("Allgemein"),
        QStringLiteral("Schachbrett / Partie"), QStringLiteral("DING! / Signale"),
        QStringLiteral("Chat-Farbgebung"),      QStringLiteral("Chat-Einstellungen"),
        QStringLiteral("Partie-Einstellungen"), QStringLiteral("Chat-Kurztasten"),
        QStringLiteral("Skype-Modul")};
    // All page widgets exist before any builder runs, because each builder only fills the widget
    // it is given.
    std::array<QWidget*, PageCount> pages{};
    for (int i = 0; i < PageCount; ++i) {
        pages[i] = new QWidget(PageControl1);
        pages[i]->setObjectName(QString::fromLatin1(kPageNames[i]));
        PageControl1->addTab(pages[i], captions[i]);
    }
    // The build order matters only where later code in this constructor uses the controls: the
    // gender and country combos are filled further down, after the profile page has created them.
    buildProfilePage(pages[PageBenutzer]);
    buildGeneralPage(pages[PageAllgemein]);
    buildBoardPage(pages[PageBrett]);
    buildSignalsPage(pages[PageSignale]);
    buildChatColourPage(pages[PageChatFarben]);
    buildChatPage(pages[PageChatEinstel]);
    buildGamePage(pages[PagePartie]);
    buildShortcutPage(pages[PageKurztasten]);
    buildSkypePage(pages[PageSkype]);
    // Nine captions do not fit in one row of tabs: the pages are chosen
    // from a list beside them, the tab widget only holds the pages.
    PageControl1->tabBar()->hide();
    PageControl1->setDocumentMode(true);
    // The side list replaces the hidden tab bar. Its rows are filled after translation, further
    // down.
    lbSeiten = named(new QListWidget(this), "lbSeiten");
    lbSeiten->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    lbSeiten->setMaximumWidth(220);
    lbSeiten->setSpacing(3);
    auto* body = new QHBoxLayout;
    body->addWidget(lbSeiten);
    body->addWidget(PageControl1, 1);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = button(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnAbbrechen = button(this, "btnAbbrechen", QStringLiteral("Abbrechen"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnAbbrechen);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (btnOKClick()) QDialog::accept();
    });
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmOpt::PageControl1Change);

    // TranslateForm runs after every page exists and before the side list is filled. The list
    // copies the tab captions as TranslateForm leaves them.
    TranslateForm(objectName(), this);
    for (int i = 0; i < PageCount; ++i)
        lbSeiten->addItem(PageControl1->tabText(i).trimmed());
    lbSeiten->setCurrentRow(0);
    // Connected only after row 0 is set, so filling the list does not drive the tab widget. The
    // way back from tabs to list is handled in PageControl1Change.
    connect(lbSeiten, &QListWidget::currentRowChanged, PageControl1, &QTabWidget::setCurrentIndex);
    // Lists that the table does not translate come after it.
    cbGeschlecht->addItem(app::LookupText(QStringLiteral("maennlich")), QStringLiteral("m"));
    cbGeschlecht->addItem(app::LookupText(QStringLiteral("weiblich")), QStringLiteral("w"));
    cbGeschlecht->addItem(app::LookupText(QStringLiteral("keineAngabe")), QStringLiteral("-"));
    // Fills the combo and m_countryCodes together. fillProfile and profileFields rely on row i of
    // the combo having the code at index i.
    FillCountryList(cbLand, m_countryCodes);
    // Runs only after every page and combo exists, since it writes to all of them.
    loadSettings();
    // The profile controls stay disabled until start has fetched the profile from the server.
    setProfileOnline(false);
    // The heading is set by hand because the tab widget emits no currentChanged for the page it
    // starts on.
    PageControl1Change(0);
    resize(820, 580);
}

void TfrmOpt::buildProfilePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    pnlOffline =
        label(page, "pnlOffline",
              QStringLiteral("Benutzerprofil (online-Einstellungen) sind nur online verfügbar."));
    pnlOffline->setFrameShape(QFrame::StyledPanel);
    pnlOffline->setWordWrap(true);
    pnlOffline->setAlignment(Qt::AlignCenter);
    v->addWidget(pnlOffline);
    auto* form = new QFormLayout;
    // Each limit uses the same field index as CleanProfileFields: 0 surname, 1 first name, 2 birth
    // date, 5 town and 10 at the end of the profile.
    edNachname = edit(page, "edNachname", kProfileLimits[0]);
    edVorname = edit(page, "edVorname", kProfileLimits[1]);
    edGeburt = edit(page, "edGeburt", kProfileLimits[2]);
    edGeburt->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    cbGeschlecht = named(new QComboBox(page), "cbGeschlecht");
    cbStaerke = named(new QComboBox(page), "cbStaerke");
    // The order is the rating scale. profileFields sends the row index + 1, and fillProfile maps
    // the value back.
    cbStaerke->addItems({QStringLiteral("Anfänger"), QStringLiteral("Hobbyspieler"),
                         QStringLiteral("Vereinsspieler"), QStringLiteral("starker Vereinsspieler"),
                         QStringLiteral("Meisterspieler"), QStringLiteral("Titelträger")});
    edOrt = edit(page, "edOrt", kProfileLimits[5]);
    cbLand = named(new QComboBox(page), "cbLand");
    cbMailZug = check(page, "cbMailZug", QStringLiteral("E-Mail bei Zugeingang"));
    edHomepage = edit(page, "edHomepage");
    cbNewsletter = check(page, "cbNewsletter", QStringLiteral("Newsletter erhalten"));
    edSkypeName = edit(page, "edSkypeName", kProfileLimits[10]);
    form->addRow(label(page, "lbNachname", QStringLiteral("Nachname:")), edNachname);
    form->addRow(label(page, "lbVorname", QStringLiteral("Vorname:")), edVorname);
    form->addRow(label(page, "lbGeburt", QStringLiteral("Geburtsdatum:")), edGeburt);
    form->addRow(label(page, "lbGeschlecht", QStringLiteral("Geschlecht:")), cbGeschlecht);
    form->addRow(label(page, "lbStaerke", QStringLiteral("Spielstärke:")), cbStaerke);
    form->addRow(label(page, "lbOrt", QStringLiteral("Wohnort:")), edOrt);
    form->addRow(label(page, "lbLand", QStringLiteral("Land:")), cbLand);
    form->addRow(label(page, "lbHomepage", QStringLiteral("Homepage:")), edHomepage);
    form->addRow(label(page, "lbSkypeName", QStringLiteral("Skype-Name:")), edSkypeName);
    form->addRow(QString(), cbMailZug);
    form->addRow(QString(), cbNewsletter);
    v->addLayout(form);
    btnMailOpt = button(page, "btnMailOpt", QStringLiteral("Mail-Benachrichtigungen ..."));
    auto* row = new QHBoxLayout;
    row->addWidget(btnMailOpt);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
    connect(btnMailOpt, &QPushButton::clicked, this, &TfrmOpt::btnMailOptClick);
}

void TfrmOpt::buildGeneralPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* start = named(new QGroupBox(QStringLiteral("Beim Programmstart"), page), "gbBeimStart");
    auto* sv = new QVBoxLayout(start);
    // The three radios stand for beimstart values 0, 1 and 2, as loadSettings and saveSettings map
    // them.
    rbStartNie = radio(start, "rbStartNie", QStringLiteral("nicht verbinden"));
    rbStartAuto =
        radio(start, "rbStartAuto", QStringLiteral("automatisch verbinden und synchronisieren"));
    rbStartFrage = radio(start, "rbStartFrage", QStringLiteral("fragen, ob verbunden werden soll"));
    sv->addWidget(rbStartNie);
    sv->addWidget(rbStartAuto);
    sv->addWidget(rbStartFrage);
    cbStartAskPW =
        check(start, "cbStartAskPW", QStringLiteral("beim Start nach dem Passwort fragen"));
    sv->addWidget(cbStartAskPW);
    v->addWidget(start);

    auto* misc = named(new QGroupBox(QStringLiteral("Programm"), page), "gbProgramm");
    auto* mv = new QVBoxLayout(misc);
    cbDelMail = check(misc, "cbDelMail", QStringLiteral("abgeholte Mails auf dem Server löschen"));
    cbTrayIcon = check(misc, "cbTrayIcon", QStringLiteral("Symbol im Infobereich der Taskleiste"));
    cbMin2Tray = check(misc, "cbMin2Tray", QStringLiteral("in den Infobereich minimieren"));
    cbAltesDesign =
        check(misc, "cbAltesDesign", QStringLiteral("altes Design (wirkt nach einem Neustart)"));
    for (QWidget* w : {static_cast<QWidget*>(cbDelMail), static_cast<QWidget*>(cbTrayIcon),
                       static_cast<QWidget*>(cbMin2Tray), static_cast<QWidget*>(cbAltesDesign)})
        mv->addWidget(w);
    v->addWidget(misc);

    auto* list = named(new QGroupBox(QStringLiteral("Partieliste"), page), "gbPartieliste");
    auto* lv = new QVBoxLayout(list);
    cbTabAlleSpiele = check(list, "cbTabAlleSpiele", QStringLiteral("Reiter mit allen Partien"));
    cbFigGeg = check(list, "cbFigGeg", QStringLiteral("farbige Figur vor dem Gegner"));
    cbZeigCol = check(list, "cbZeigCol", QStringLiteral("Spalte mit der eigenen Farbe"));
    cbColsType = named(new QComboBox(list), "cbColsType");
    cbColsType->addItems(
        {QStringLiteral("Text"), QStringLiteral("farbiger Text"), QStringLiteral("Figur")});
    cbMerkLastTab = check(list, "cbMerkLastTab", QStringLiteral("zuletzt gewählten Reiter merken"));
    cbPListTooltip =
        check(list, "cbPListTooltip", QStringLiteral("Stellungsvorschau über den Namen"));
    lv->addWidget(cbTabAlleSpiele);
    lv->addWidget(cbFigGeg);
    auto* colRow = new QHBoxLayout;
    colRow->addWidget(cbZeigCol);
    colRow->addWidget(cbColsType);
    colRow->addStretch();
    lv->addLayout(colRow);
    lv->addWidget(cbMerkLastTab);
    lv->addWidget(cbPListTooltip);
    v->addWidget(list);

    auto* notify = named(new QGroupBox(QStringLiteral("Desktop-Benachrichtigungen"), page),
                         "gbBenachrichtigung");
    auto* nv = new QGridLayout(notify);
    cbNotifyZug = check(notify, "cbNotifyZug", QStringLiteral("Zug des Gegners"));
    cbNotifyRemis = check(notify, "cbNotifyRemis", QStringLiteral("Remisangebot"));
    cbNotifyEnde = check(notify, "cbNotifyEnde", QStringLiteral("Partieende"));
    cbNotifyAnfrage = check(notify, "cbNotifyAnfrage", QStringLiteral("neue Herausforderung"));
    cbNotifyPost = check(notify, "cbNotifyPost", QStringLiteral("neue Post"));
    cbNotifyLive =
        check(notify, "cbNotifyLive",
              QStringLiteral("Live-Herausforderung, wenn das Hauptfenster nicht aktiv ist"));
    nv->addWidget(cbNotifyZug, 0, 0);
    nv->addWidget(cbNotifyRemis, 0, 1);
    nv->addWidget(cbNotifyEnde, 0, 2);
    nv->addWidget(cbNotifyAnfrage, 1, 0);
    nv->addWidget(cbNotifyPost, 1, 1);
    nv->addWidget(cbNotifyLive, 2, 0, 1, 3);
    cbNotifyErinnerung =
        check(notify, "cbNotifyErinnerung",
              QStringLiteral("an die Bedenkzeit erinnern, wenn weniger übrig ist als"));
    // Both reminder spin boxes accept 1 to 240 hours, and QSpinBox clamps loaded values into that
    // range.
    const auto hours = [notify](const char* name) {
        auto* spin = named(new QSpinBox(notify), name);
        spin->setRange(1, 240);
        return spin;
    };
    seErinnerung1 = hours("seErinnerung1");
    seErinnerung2 = hours("seErinnerung2");
    auto* remind = new QHBoxLayout;
    remind->addWidget(cbNotifyErinnerung);
    remind->addWidget(seErinnerung1);
    remind->addWidget(label(notify, "lbErinnerungUnd", QStringLiteral("Stunden und")));
    remind->addWidget(seErinnerung2);
    remind->addWidget(label(notify, "lbErinnerungStunden", QStringLiteral("Stunden")));
    remind->addStretch();
    nv->addLayout(remind, 3, 0, 1, 3);
    // The spin boxes follow the check box only on a real toggle. loadSettings therefore sets their
    // enabled state itself, because setChecked to the current value emits nothing.
    connect(cbNotifyErinnerung, &QCheckBox::toggled, seErinnerung1, &QWidget::setEnabled);
    connect(cbNotifyErinnerung, &QCheckBox::toggled, seErinnerung2, &QWidget::setEnabled);
    v->addWidget(notify);

    btnDatenAufraeumen = button(page, "btnDatenAufraeumen",
                                QStringLiteral("Daten aufräumen (bei dauerhaftem Sync-Fehler)"));
    auto* row = new QHBoxLayout;
    row->addWidget(btnDatenAufraeumen);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();
    connect(btnDatenAufraeumen, &QPushButton::clicked, this, &TfrmOpt::btnDatenAufraeumenClick);
}

void TfrmOpt::buildBoardPage(QWidget* page)
{
    auto* outer = new QHBoxLayout(page);
    auto* v = new QVBoxLayout;
    outer->addLayout(v, 1);
    auto* previewColumn = new QVBoxLayout;
    // The preview is a fixed 8×8 board of kPreviewSquare-pixel squares, shown in the starting
    // position with dragging switched off.
    pvBrett = new widgets::TBrett(page);
    pvBrett->setObjectName(QStringLiteral("pvBrett"));
    pvBrett->setGroesse(kPreviewSquare);
    pvBrett->setFixedSize(8 * kPreviewSquare, 8 * kPreviewSquare);
    pvBrett->setZiehenmoeglich(false);
    pvBrett->setGrundstellung(true);
    previewColumn->addWidget(pvBrett);
    previewColumn->addStretch();
    outer->addLayout(previewColumn);
    auto* colours = named(new QGroupBox(QStringLiteral("Felder"), page), "gbFelder");
    auto* grid = new QGridLayout(colours);
    rbFeldCol = radio(colours, "rbFeldCol", QStringLiteral("Farben"));
    rbFeldWood = radio(colours, "rbFeldWood", QStringLiteral("Holz"));
    rbFeldFile = radio(colours, "rbFeldFile", QStringLiteral("Bilddateien"));
    btnHell = button(colours, "btnHell", QStringLiteral("helle Felder"));
    btnDunkel = button(colours, "btnDunkel", QStringLiteral("dunkle Felder"));
    edFileHell = edit(colours, "edFileHell");
    edFileDunk = edit(colours, "edFileDunk");
    auto* btnFileHell = button(colours, "btnFileHell", QStringLiteral("helles Feld ..."));
    auto* btnFileDunk = button(colours, "btnFileDunk", QStringLiteral("dunkles Feld ..."));
    grid->addWidget(rbFeldCol, 0, 0);
    grid->addWidget(btnHell, 0, 1);
    grid->addWidget(btnDunkel, 0, 2);
    grid->addWidget(rbFeldWood, 1, 0);
    grid->addWidget(rbFeldFile, 2, 0);
    grid->addWidget(edFileHell, 2, 1);
    grid->addWidget(btnFileHell, 2, 2);
    grid->addWidget(edFileDunk, 3, 1);
    grid->addWidget(btnFileDunk, 3, 2);
    v->addWidget(colours);

    auto* pieces = named(new QGroupBox(QStringLiteral("Figuren"), page), "gbFiguren");
    auto* pg = new QGridLayout(pieces);
    rbFigStandard = radio(pieces, "rbFigStandard", QStringLiteral("Standard"));
    rbFigWood = radio(pieces, "rbFigWood", QStringLiteral("Holz"));
    rbFigFide = radio(pieces, "rbFigFide", QStringLiteral("Fide"));
    rbFigCustom = radio(pieces, "rbFigCustom", QStringLiteral("eigener Figurensatz:"));
    edFigCustFile = edit(pieces, "edFigCustFile");
    auto* btnFigFile = button(pieces, "btnFigFile", QStringLiteral("Datei ..."));
    pg->addWidget(rbFigStandard, 0, 0);
    pg->addWidget(rbFigWood, 0, 1);
    pg->addWidget(rbFigFide, 0, 2);
    pg->addWidget(rbFigCustom, 1, 0);
    pg->addWidget(edFigCustFile, 1, 1);
    pg->addWidget(btnFigFile, 1, 2);
    v->addWidget(pieces);

    auto* form = new QFormLayout;
    seFeldgr = named(new QSpinBox(page), "seFeldgr");
    seFeldgr->setRange(16, 120);
    form->addRow(label(page, "lbFeldgr", QStringLiteral("Feldgröße (Pixel):")), seFeldgr);
    btnTestfeld = button(page, "btnTestfeld", QStringLiteral("Farbe des Testbretts"));
    form->addRow(label(page, "lbTestfeld", QStringLiteral("Testbrett:")), btnTestfeld);
    v->addLayout(form);
    v->addStretch();

    // All three colour buttons share chooseColour, which also redraws the preview.
    for (QPushButton* b : {btnHell, btnDunkel, btnTestfeld})
        connect(b, &QPushButton::clicked, this, [this, b] { chooseColour(b); });
    // Cancelling the chooser leaves both the field and the radio as they were. A choice sets the
    // path and selects the matching radio, and both changes trigger updatePreview through the
    // connections below.
    const auto pickPicture = [this](QLineEdit* target, QRadioButton* select) {
        // A chooser the member opens with a click; it waits for the choice, and
        // what follows uses only the choice and this window, nothing a network
        // reply could change meanwhile.
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), target->text(),
                                         QStringLiteral("Bilder (*.bmp *.png *.jpg *.fpi);;* (*)"));
        if (!file.isEmpty()) {
            target->setText(file);
            select->setChecked(true);
        }
    };
    connect(btnFileHell, &QPushButton::clicked, this,
            [this, pickPicture] { pickPicture(edFileHell, rbFeldFile); });
    connect(btnFileDunk, &QPushButton::clicked, this,
            [this, pickPicture] { pickPicture(edFileDunk, rbFeldFile); });
    connect(btnFigFile, &QPushButton::clicked, this,
            [this, pickPicture] { pickPicture(edFigCustFile, rbFigCustom); });
    // textEdited fires only for typing, not for setText, so loading the settings does not switch
    // the radio.
    connect(edFigCustFile, &QLineEdit::textEdited, this, [this] { rbFigCustom->setChecked(true); });
    // Every toggle, on or off, redraws the preview. Switching between two radios therefore redraws
    // twice.
    for (QRadioButton* r :
         {rbFeldCol, rbFeldWood, rbFeldFile, rbFigStandard, rbFigWood, rbFigFide, rbFigCustom})
        connect(r, &QRadioButton::toggled, this, &TfrmOpt::updatePreview);
    for (QLineEdit* e : {edFileHell, edFileDunk, edFigCustFile})
        connect(e, &QLineEdit::textChanged, this, &TfrmOpt::updatePreview);
}

void TfrmOpt::updatePreview()
{
    // Guards against a call before the preview board exists.
    if (!pvBrett) return;
    // Square colours are always set from the buttons. light and dark stay null images when
    // "Farben" is selected.
    pvBrett->setWhiteSquareColor(app::FromWindowsColour(buttonColour(btnHell)));
    pvBrett->setBlackSquareColor(app::FromWindowsColour(buttonColour(btnDunkel)));
    QImage light, dark;
    if (rbFeldWood->isChecked()) {
        light = widgets::WoodTexture(false);
        dark = widgets::WoodTexture(true);
    } else if (rbFeldFile->isChecked()) {
        // The paths are loaded as typed; a missing or unreadable file gives a null image.
        light = QImage(edFileHell->text());
        dark = QImage(edFileDunk->text());
    }
    pvBrett->setWhiteSquarePattern(light);
    pvBrett->setBlackSquarePattern(dark);
    // A piece file that does not fit the layout shows the standard set here;
    // the board itself reports it when a game window loads it.
    bool done = false;
    // A custom set counts only if the image loads, PieceSetCellSize finds a cell size above zero
    // and AssignPieceBitmap accepts it.
    if (rbFigCustom->isChecked()) {
        const QImage set(edFigCustFile->text());
        done = !set.isNull() && widgets::PieceSetCellSize(set) > 0 &&
               pvBrett->AssignPieceBitmap(set, widgets::TFigurenset::User);
    } else if (rbFigWood->isChecked()) {
        done = pvBrett->AssignPieceBitmap(widgets::WoodenPieceSet(), widgets::TFigurenset::User);
    }
    // Used whenever no bitmap was assigned: standard, Fide, a failed wooden set or a failed custom
    // file. Only a checked Fide radio gives F32. A bad custom file therefore shows WinboardF29,
    // since Fide cannot be checked at the same time.
    if (!done)
        pvBrett->setFiguren(rbFigFide->isChecked() ? widgets::TFigurenset::F32
                                                   : widgets::TFigurenset::WinboardF29);
    pvBrett->update();
}

void TfrmOpt::buildSignalsPage(QWidget* page)
{
    auto* grid = new QGridLayout(page);
    // Row i of the page is signal number i + 1 everywhere else. Every handler below indexes
    // m_signals with n - 1.
    const std::array<QString, app::kSignalCount> events{
        QStringLiteral("Gegner hat gezogen"),     QStringLiteral("Benutzer online"),
        QStringLiteral("Weckruf (.W)"),           QStringLiteral("Benutzer offline"),
        QStringLiteral("neue Herausforderungen"), QStringLiteral("Livezug"),
        QStringLiteral("Flüstern an mich"),       QStringLiteral("Freund meldet sich an"),
        QStringLiteral("Zug in Schnellpartie")};
    for (int i = 0; i < app::kSignalCount; ++i) {
        // Widget names use the 1-based number, for example "rbAus1" to "rbAus9".
        const QByteArray n = QByteArray::number(i + 1);
        auto* row = new QWidget(page);
        row->setObjectName(QStringLiteral("pnlDing") + QString::number(i + 1));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        // The row's widgets are kept in m_signals so loadSettings, saveSettings and the handlers
        // can reach them by number.
        SignalRow& r = m_signals[i];
        r.off = radio(row, ("rbAus" + n).constData(), QStringLiteral("aus"));
        r.beep = radio(row, ("rbBeep" + n).constData(), QStringLiteral("Beep"));
        r.file = radio(row, ("rbDatei" + n).constData(), QStringLiteral("Datei"));
        r.speaker = radio(row, ("rbSpeaker" + n).constData(), QStringLiteral("Speaker"));
        r.text = edit(row, ("edDing" + n).constData());
        r.play = button(row, ("btnPlay" + n).constData(), QStringLiteral("▶"));
        r.play->setFixedWidth(32);
        for (QWidget* w : {static_cast<QWidget*>(r.off), static_cast<QWidget*>(r.beep),
                           static_cast<QWidget*>(r.file), static_cast<QWidget*>(r.speaker)})
            h->addWidget(w);
        h->addWidget(r.text, 1);
        h->addWidget(r.play);
        grid->addWidget(label(page, ("lbDing" + n).constData(), events[i]), i, 0);
        grid->addWidget(row, i, 1);
        // The number is captured by value for each row. The choosers are tied to clicked, which
        // setChecked never emits, so loadSettings and signalTextEdited can select a radio without
        // opening a dialog.
        const int number = i + 1;
        // Choosing a file or a tune asks for it; a click on the chosen type
        // asks again, so a tune can be re-composed.
        connect(r.file, &QRadioButton::clicked, this, [this, number] { chooseSignalFile(number); });
        connect(r.speaker, &QRadioButton::clicked, this,
                [this, number] { chooseSignalTune(number); });
        connect(r.play, &QPushButton::clicked, this, [this, number] { playSignal(number); });
        // Only typing by the member triggers this. setText from the choosers or loadSettings does
        // not.
        connect(r.text, &QLineEdit::textEdited, this, [this, number] { signalTextEdited(number); });
    }
    // The stretch goes into the row below the last signal, so the rows stay packed at the top.
    grid->setRowStretch(app::kSignalCount, 1);
    grid->setColumnStretch(1, 1);
}

void TfrmOpt::buildChatColourPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addWidget(label(page, "lbStyles",
                       QStringLiteral("Textarten des Chats (Doppelklick ändert die Farbe):")));
    // Named "lbStyles2" because the label above already uses "lbStyles".
    lbStyles = named(new QListWidget(page), "lbStyles2");
    v->addWidget(lbStyles, 1);
    auto* styleColour = button(page, "btnStyleColor", QStringLiteral("Farbe ändern ..."));
    auto* srow = new QHBoxLayout;
    srow->addWidget(styleColour);
    srow->addStretch();
    v->addLayout(srow);
    auto* bk = named(new QGroupBox(QStringLiteral("Hintergrund"), page), "gbHintergrund");
    auto* g = new QGridLayout(bk);
    rbBKFarbe = radio(bk, "rbBKFarbe", QStringLiteral("Farbe"));
    rbBKBild = radio(bk, "rbBKBild", QStringLiteral("Bild"));
    btnBKCol = button(bk, "btnBKCol", QStringLiteral("Hintergrundfarbe"));
    edBKPic = edit(bk, "edBKPic");
    auto* btnBKPic = button(bk, "btnBKPic", QStringLiteral("Bild ..."));
    g->addWidget(rbBKFarbe, 0, 0);
    g->addWidget(btnBKCol, 0, 1);
    g->addWidget(rbBKBild, 1, 0);
    g->addWidget(edBKPic, 1, 1);
    g->addWidget(btnBKPic, 1, 2);
    v->addWidget(bk);

    // Shared by double-click and the button, and it acts on the current row, not on a row passed
    // in.
    const auto changeStyle = [this] {
        QListWidgetItem* item = lbStyles->currentItem();
        // Does nothing when no row is current, for example when the style list is empty.
        if (!item) return;
        // A chooser the member opens with a click; it waits for the choice, and
        // what follows uses only the choice and this window, nothing a network
        // reply could change meanwhile.
        const QColor c = QColorDialog::getColor(item->foreground().color(), this);
        // A cancelled dialog returns an invalid colour, so the item keeps its colour.
        if (c.isValid()) item->setForeground(c);
    };
    connect(lbStyles, &QListWidget::itemDoubleClicked, this, changeStyle);
    connect(styleColour, &QPushButton::clicked, this, changeStyle);
    // The colour radio is selected even when the colour dialog is cancelled.
    connect(btnBKCol, &QPushButton::clicked, this, [this] {
        chooseColour(btnBKCol);
        rbBKFarbe->setChecked(true);
    });
    connect(btnBKPic, &QPushButton::clicked, this, [this] {
        // A chooser the member opens with a click; it waits for the choice, and
        // what follows uses only the choice and this window, nothing a network
        // reply could change meanwhile.
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), edBKPic->text(),
                                         QStringLiteral("Bilder (*.bmp *.png *.jpg *.gif);;* (*)"));
        if (!file.isEmpty()) {
            edBKPic->setText(file);
            rbBKBild->setChecked(true);
        }
    });
}

void TfrmOpt::buildChatPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    seFontSize1 = named(new QSpinBox(page), "seFontSize1");
    seFontSize2 = named(new QSpinBox(page), "seFontSize2");
    // Both font sizes are limited to 6–40 points, and QSpinBox clamps loaded values into that
    // range.
    seFontSize1->setRange(6, 40);
    seFontSize2->setRange(6, 40);
    form->addRow(label(page, "lbFontSize1", QStringLiteral("kleine Schrift:")), seFontSize1);
    form->addRow(label(page, "lbFontSize2", QStringLiteral("große Schrift:")), seFontSize2);
    v->addLayout(form);
    cbAutoChat =
        check(page, "cbAutoChat", QStringLiteral("nach dem Synchronisieren den Chat betreten"));
    cbTabCasesens = check(page, "cbTabCasesens",
                          QStringLiteral("Nickergänzung mit Tab beachtet Groß-/Kleinschreibung"));
    cbLive = check(page, "cbLive", QStringLiteral("Live-Herausforderungen annehmen"));
    v->addWidget(cbAutoChat);
    v->addWidget(cbTabCasesens);
    v->addWidget(cbLive);
    auto* lists = new QHBoxLayout;
    auto* friends =
        named(new QGroupBox(QStringLiteral("Freunde (ein Nick je Zeile)"), page), "gbFreunde");
    auto* fl = new QVBoxLayout(friends);
    // One nick per line. btnOKClick splits the text again when it writes the lists.
    mmFreunde = named(new QPlainTextEdit(friends), "mmFreunde");
    fl->addWidget(mmFreunde);
    auto* ignore =
        named(new QGroupBox(QStringLiteral("Ignorieren (ein Nick je Zeile)"), page), "gbIgnore");
    auto* il = new QVBoxLayout(ignore);
    mmIgnore = named(new QPlainTextEdit(ignore), "mmIgnore");
    il->addWidget(mmIgnore);
    lists->addWidget(friends);
    lists->addWidget(ignore);
    v->addLayout(lists, 1);
}

void TfrmOpt::buildGamePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* fern = named(new QGroupBox(QStringLiteral("Fernpartien"), page), "gbFern");
    auto* fv = new QVBoxLayout(fern);
    cbAskZugMsg =
        check(fern, "cbAskZugMsg", QStringLiteral("beim Senden nach einer Nachricht fragen"));
    cbSendBestaet = check(fern, "cbSendBestaet", QStringLiteral("Senden bestätigen"));
    cbSendSofort = check(fern, "cbSendSofort",
                         QStringLiteral("sofort senden, wenn die Figur losgelassen wird"));
    cbAufg2Bestaet = check(fern, "cbAufg2Bestaet", QStringLiteral("Aufgeben zweimal bestätigen"));
    for (QWidget* w : {static_cast<QWidget*>(cbAskZugMsg), static_cast<QWidget*>(cbSendBestaet),
                       static_cast<QWidget*>(cbSendSofort), static_cast<QWidget*>(cbAufg2Bestaet)})
        fv->addWidget(w);
    auto* after = new QHBoxLayout;
    after->addWidget(label(fern, "lbFensterNachZug", QStringLiteral("nach dem Zug das Fenster:")));
    rbFensterOffen = radio(fern, "rbFensterOffen", QStringLiteral("offen lassen"));
    rbFensterZu = radio(fern, "rbFensterZu", QStringLiteral("schließen"));
    rbFensterFrage = radio(fern, "rbFensterFrage", QStringLiteral("fragen"));
    after->addWidget(rbFensterOffen);
    after->addWidget(rbFensterZu);
    after->addWidget(rbFensterFrage);
    after->addStretch();
    fv->addLayout(after);
    v->addWidget(fern);

    auto* rapid =
        named(new QGroupBox(QStringLiteral("Schnellpartien und Livepartien"), page), "gbRapid");
    auto* rv = new QVBoxLayout(rapid);
    cbRapSendSofort = check(rapid, "cbRapSendSofort",
                            QStringLiteral("sofort senden, wenn die Figur losgelassen wird"));
    cbRapSendBestaet = check(rapid, "cbRapSendBestaet", QStringLiteral("Senden bestätigen"));
    cbRapAskZugMsg =
        check(rapid, "cbRapAskZugMsg", QStringLiteral("nach einer Nachricht zum Zug fragen"));
    cbRapOneKlick = check(rapid, "cbRapOneKlick", QStringLiteral("Zugeingabe mit einem Klick"));
    cbRapAskZugOpt = check(rapid, "cbRapAskZugOpt",
                           QStringLiteral("beim Öffnen nach den Zugeinstellungen fragen"));
    cbBigClocks = check(rapid, "cbBigClocks", QStringLiteral("große Uhren"));
    cbLiveOneClick =
        check(rapid, "cbLiveOneClick", QStringLiteral("Livepartien: Zugeingabe mit einem Klick"));
    for (QWidget* w :
         {static_cast<QWidget*>(cbRapSendSofort), static_cast<QWidget*>(cbRapSendBestaet),
          static_cast<QWidget*>(cbRapAskZugMsg), static_cast<QWidget*>(cbRapOneKlick),
          static_cast<QWidget*>(cbRapAskZugOpt), static_cast<QWidget*>(cbBigClocks),
          static_cast<QWidget*>(cbLiveOneClick)})
        rv->addWidget(w);
    v->addWidget(rapid);
    v->addStretch();
}

void TfrmOpt::buildShortcutPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    cbShortcuts = check(page, "cbShortcuts", QStringLiteral("Kurztasten im Chat aktiv"));
    v->addWidget(cbShortcuts);
    const QList<int> keys = shortcutKeys();
    // One row per key code: 36 rows, two columns.
    sgKurztasten = named(new QTableWidget(keys.size(), 2, page), "sgKurztasten");
    sgKurztasten->setHorizontalHeaderLabels(
        {app::LookupText(QStringLiteral("STRG")), QStringLiteral("Text")});
    sgKurztasten->verticalHeader()->hide();
    sgKurztasten->verticalHeader()->setDefaultSectionSize(sgKurztasten->fontMetrics().height() + 8);
    sgKurztasten->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < keys.size(); ++r) {
        // The caption is the translated "STRG" text, "+" and the key's character, for example the
        // code 65 gives "+A".
        auto* key = new QTableWidgetItem(app::LookupText(QStringLiteral("STRG")) +
                                         QStringLiteral("+") + QChar(keys[r]));
        // The key code travels in UserRole. loadSettings and saveSettings use it as the key of the
        // shortcuts map, not the caption.
        key->setData(Qt::UserRole, keys[r]);
        // Enabled only, so the key column can be neither edited nor selected.
        key->setFlags(Qt::ItemIsEnabled);
        sgKurztasten->setItem(r, 0, key);
        // Every text cell gets an item up front, because loadSettings and saveSettings call
        // item(r, 1) without a null check.
        sgKurztasten->setItem(r, 1, new QTableWidgetItem);
    }
    v->addWidget(sgKurztasten, 1);
}

void TfrmOpt::buildSkypePage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    cbSkypeModul = check(page, "cbSkypeModul", QStringLiteral("Skype-Modul aktivieren"));
    v->addWidget(cbSkypeModul);
    sgSkype = named(new QTableWidget(0, 2, page), "sgSkype");
    sgSkype->setHorizontalHeaderLabels({QStringLiteral("QV-Nick"), QStringLiteral("Skypename")});
    sgSkype->verticalHeader()->hide();
    sgSkype->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    v->addWidget(sgSkype, 1);
    auto* row = new QHBoxLayout;
    btnSkypeNeu = button(page, "btnSkypeNeu", QStringLiteral("Zeile hinzufügen"));
    btnSkypeLoeschen = button(page, "btnSkypeLoeschen", QStringLiteral("Zeile löschen"));
    row->addWidget(btnSkypeNeu);
    row->addWidget(btnSkypeLoeschen);
    row->addStretch();
    v->addLayout(row);
    // A new row gets items in both cells and opens the first cell for editing.
    connect(btnSkypeNeu, &QPushButton::clicked, this, [this] {
        const int r = sgSkype->rowCount();
        sgSkype->insertRow(r);
        sgSkype->setItem(r, 0, new QTableWidgetItem);
        sgSkype->setItem(r, 1, new QTableWidgetItem);
        sgSkype->setCurrentCell(r, 0);
        sgSkype->editItem(sgSkype->item(r, 0));
    });
    // Without a current row, nothing is removed.
    connect(btnSkypeLoeschen, &QPushButton::clicked, this, [this] {
        if (sgSkype->currentRow() >= 0) sgSkype->removeRow(sgSkype->currentRow());
    });
    // isVisible keeps the warning from appearing while the window is not yet shown. loadSettings
    // also blocks this box's signals while it sets it.
    connect(cbSkypeModul, &QCheckBox::toggled, this, [this](bool on) {
        // There is no Skype on this platform: the choice is kept, but the
        // member learns at once that it does nothing.
        if (on && isVisible())
            OpenMessage(this, QStringLiteral("Skypemodule konnte nicht aktiviert werden."),
                        QMessageBox::Warning);
    });
}

// --- filling and reading the controls -------------------------------------------

void TfrmOpt::setButtonColour(QPushButton* b, int winColour)
{
    // The colour is kept as a Windows colour integer in the "winColour" property, which
    // buttonColour reads back. The style sheet only displays it.
    b->setProperty("winColour", winColour);
    const QColor c = app::FromWindowsColour(winColour);
    // Text is white on colours whose lightness is below 128 and black otherwise, so the caption
    // stays readable. A lightness of 100 gives white text.
    const QColor text = c.lightness() < 128 ? Qt::white : Qt::black;
    b->setStyleSheet(QStringLiteral("background-color: %1; color: %2;").arg(c.name(), text.name()));
}

int TfrmOpt::buttonColour(const QPushButton* b) const
{
    // A button whose property was never set yields 0.
    return b->property("winColour").toInt();
}

void TfrmOpt::chooseColour(QPushButton* b)
{
    // A chooser the member opens with a click; it waits for the choice, and
    // what follows uses only the choice and this window, nothing a network
    // reply could change meanwhile.
    const QColor c = QColorDialog::getColor(app::FromWindowsColour(buttonColour(b)), this);
    // A cancelled dialog leaves the colour unchanged. The preview is redrawn either way.
    if (c.isValid()) setButtonColour(b, app::ToWindowsColour(c));
    updatePreview();
}

void TfrmOpt::loadSettings()
{
    // Copies the stored settings into every control. This reads only m_state.settings and the
    // three list files, and changes neither.
    const app::TSettings& s = m_state.settings;
    // general
    (s.beimstart == 1   ? rbStartAuto
     : s.beimstart == 2 ? rbStartFrage
                        : rbStartNie)
        ->setChecked(true);
    cbStartAskPW->setChecked(s.StartAskPW);
    cbDelMail->setChecked(s.delmail);
    cbTrayIcon->setChecked(s.TrayIcon);
    cbMin2Tray->setChecked(s.Min2Tray);
    // Every stored value except 2 shows as the old design. saveSettings writes back only 1 or 2.
    cbAltesDesign->setChecked(s.Design != 2);
    cbTabAlleSpiele->setChecked(s.TabAlleSpiele);
    cbFigGeg->setChecked(s.figgeg);
    cbZeigCol->setChecked(s.zeigcol);
    // Clamped to the three entries: a stored 5 shows "Figur", and -1 shows "Text".
    cbColsType->setCurrentIndex(qBound(0, s.colstype, 2));
    cbMerkLastTab->setChecked(s.DoMerkLastTab);
    cbPListTooltip->setChecked(s.PListTooltip);
    // Without a session there is no store to clear.
    btnDatenAufraeumen->setEnabled(m_session != nullptr);
    cbNotifyZug->setChecked(s.NotifyZug);
    cbNotifyRemis->setChecked(s.NotifyRemis);
    cbNotifyEnde->setChecked(s.NotifyEnde);
    cbNotifyAnfrage->setChecked(s.NotifyAnfrage);
    cbNotifyPost->setChecked(s.NotifyPost);
    cbNotifyLive->setChecked(s.NotifyLive);
    cbNotifyErinnerung->setChecked(s.NotifyErinnerung);
    // Values outside 1–240 are clamped by the spin box and saved back clamped.
    seErinnerung1->setValue(s.Erinnerung1);
    seErinnerung2->setValue(s.Erinnerung2);
    // Set explicitly; see the toggled connections in buildGeneralPage.
    seErinnerung1->setEnabled(s.NotifyErinnerung);
    seErinnerung2->setEnabled(s.NotifyErinnerung);
    // board
    setButtonColour(btnHell, s.hell);
    setButtonColour(btnDunkel, s.dunk);
    setButtonColour(btnTestfeld, s.testfeld);
    seFeldgr->setValue(s.Feldgr);
    (s.FeldFile ? rbFeldFile : s.FeldWood ? rbFeldWood : rbFeldCol)->setChecked(true);
    edFileHell->setText(s.FileHell);
    edFileDunk->setText(s.FileDunk);
    // As with the squares just above, the stored flags are tested in a fixed order. A stored
    // custom set wins over FigSet, and for squares FeldFile wins over FeldWood, with colours
    // chosen otherwise.
    if (s.FigCustom)
        rbFigCustom->setChecked(true);
    else
        (s.FigSet == 1 ? rbFigWood : s.FigSet == 2 ? rbFigFide : rbFigStandard)->setChecked(true);
    edFigCustFile->setText(s.FigCustFile);
    // The toggles and setText calls above already redraw the preview. This call covers the case
    // where none of them changed anything.
    updatePreview();
    // signals
    for (int i = 0; i < app::kSignalCount; ++i) {
        // Each row shows one stored signal: its type selects a radio, and its text shows as typed.
        const app::TSignal& sig = s.ding[i];
        SignalRow& r = m_signals[i];
        // typ 0 is off, 2 file, 3 tune, and every other value shows as beep.
        QRadioButton* chosen = sig.typ == 0   ? r.off
                               : sig.typ == 2 ? r.file
                               : sig.typ == 3 ? r.speaker
                                              : r.beep;
        chosen->setChecked(true);
        r.text->setText(sig.text);
    }
    // chat colours
    lbStyles->clear();
    // Each item shows the translated style name and keeps the untranslated key in UserRole.
    // saveSettings writes the colour back under that key.
    for (auto it = s.fontColors.cbegin(); it != s.fontColors.cend(); ++it) {
        // Style names are keys of the language table.
        auto* item = new QListWidgetItem(app::LookupText(it.key()), lbStyles);
        item->setForeground(app::FromWindowsColour(it.value()));
        item->setData(Qt::UserRole, it.key());
    }
    (s.BKTyp == 0 ? rbBKFarbe : rbBKBild)->setChecked(true);
    // BKTyp 0 selects the colour radio on the line above; any other value selects the picture.
    setButtonColour(btnBKCol, s.BKCol);
    edBKPic->setText(s.BKPic);
    // chat
    seFontSize1->setValue(s.FontSize1);
    seFontSize2->setValue(s.FontSize2);
    cbAutoChat->setChecked(s.AutoChat);
    cbTabCasesens->setChecked(s.TabCasesens);
    cbLive->setChecked(s.Live);
    // The list file is shown one entry per line, already without empty lines.
    mmFreunde->setPlainText(
        ReadChatList(m_state.rootPath(QStringLiteral("friendslist.qv"))).join(QLatin1Char('\n')));
    mmIgnore->setPlainText(
        ReadChatList(m_state.rootPath(QStringLiteral("ignorelist.qv"))).join(QLatin1Char('\n')));
    // games
    cbAskZugMsg->setChecked(s.AskZugMsg);
    cbSendBestaet->setChecked(s.SendBestaet);
    cbSendSofort->setChecked(s.SendSofort);
    cbAufg2Bestaet->setChecked(s.aufg2Bestaet);
    (s.FensterNachZug == 1   ? rbFensterZu
     : s.FensterNachZug == 2 ? rbFensterFrage
                             : rbFensterOffen)
        ->setChecked(true);
    cbBigClocks->setChecked(s.BigClocks);
    cbRapSendSofort->setChecked(s.RapSendSofort);
    cbRapSendBestaet->setChecked(s.RapSendBestaet);
    cbRapAskZugMsg->setChecked(s.RapAskZugMsg);
    cbRapOneKlick->setChecked(s.RapOneKlick);
    cbRapAskZugOpt->setChecked(s.RapAskZugOpt);
    cbLiveOneClick->setChecked(s.oneclick);
    // shortcuts
    cbShortcuts->setChecked(s.Shortcuts);
    // Each text is looked up by the row's key code; a code without an entry shows an empty cell.
    for (int r = 0; r < sgKurztasten->rowCount(); ++r)
        sgKurztasten->item(r, 1)->setText(
            s.shortcuts.value(sgKurztasten->item(r, 0)->data(Qt::UserRole).toInt()));
    // Skype
    {
        // The blocker keeps the toggled handler from running while the stored value is set.
        const QSignalBlocker block(cbSkypeModul);
        cbSkypeModul->setChecked(s.SkypeModul);
    }
    // Rows are rebuilt from the list file, one row per line.
    sgSkype->setRowCount(0);
    for (const QString& line : ReadChatList(m_state.rootPath(QStringLiteral("skypezuord.qv")))) {
        // A line is split at its first '='. "anna=anna.k" gives "anna" and "anna.k", and "bob"
        // gives "bob" and an empty name.
        const int sep = line.indexOf(QLatin1Char('='));
        const int r = sgSkype->rowCount();
        sgSkype->insertRow(r);
        sgSkype->setItem(r, 0, new QTableWidgetItem(sep < 0 ? line : line.left(sep)));
        sgSkype->setItem(r, 1, new QTableWidgetItem(sep < 0 ? QString() : line.mid(sep + 1)));
    }
}

void TfrmOpt::saveSettings(app::TSettings& s) const
{
    // Inverse of loadSettings: auto 1, ask 2, never 0.
    s.beimstart = rbStartAuto->isChecked() ? 1 : rbStartFrage->isChecked() ? 2 : 0;
    s.StartAskPW = cbStartAskPW->isChecked();
    s.delmail = cbDelMail->isChecked();
    s.TrayIcon = cbTrayIcon->isChecked();
    s.Min2Tray = cbMin2Tray->isChecked();
    // Any value other than 2 is the old design.
    s.Design = cbAltesDesign->isChecked() ? 1 : 2;
    s.TabAlleSpiele = cbTabAlleSpiele->isChecked();
    s.figgeg = cbFigGeg->isChecked();
    s.zeigcol = cbZeigCol->isChecked();
    s.colstype = cbColsType->currentIndex();
    s.DoMerkLastTab = cbMerkLastTab->isChecked();
    s.PListTooltip = cbPListTooltip->isChecked();
    s.NotifyZug = cbNotifyZug->isChecked();
    s.NotifyRemis = cbNotifyRemis->isChecked();
    s.NotifyEnde = cbNotifyEnde->isChecked();
    s.NotifyAnfrage = cbNotifyAnfrage->isChecked();
    s.NotifyPost = cbNotifyPost->isChecked();
    s.NotifyLive = cbNotifyLive->isChecked();
    s.NotifyErinnerung = cbNotifyErinnerung->isChecked();
    s.Erinnerung1 = seErinnerung1->value();
    s.Erinnerung2 = seErinnerung2->value();

    s.hell = buttonColour(btnHell);
    s.dunk = buttonColour(btnDunkel);
    s.testfeld = buttonColour(btnTestfeld);
    s.Feldgr = seFeldgr->value();
    // All three square flags come from the radios, so exactly one is true whenever one radio is
    // checked.
    s.FeldCol = rbFeldCol->isChecked();
    s.FeldWood = rbFeldWood->isChecked();
    s.FeldFile = rbFeldFile->isChecked();
    s.FileHell = edFileHell->text();
    s.FileDunk = edFileDunk->text();
    s.FigCustom = rbFigCustom->isChecked();
    s.FigCustFile = edFigCustFile->text();
    // With a custom set, FigSet keeps its earlier value, so the built-in choice returns when
    // custom is switched off.
    if (!s.FigCustom) s.FigSet = rbFigWood->isChecked() ? 1 : rbFigFide->isChecked() ? 2 : 0;

    for (int i = 0; i < app::kSignalCount; ++i) {
        const SignalRow& r = m_signals[i];
        // Inverse of loadSettings. A row with no radio checked stores 1, beep.
        s.ding[i].typ = r.off->isChecked()       ? 0
                        : r.file->isChecked()    ? 2
                        : r.speaker->isChecked() ? 3
                                                 : 1;
        s.ding[i].text = r.text->text();
    }

    // Only keys listed on the page are overwritten; other keys in fontColors stay as they were.
    for (int i = 0; i < lbStyles->count(); ++i) {
        const QListWidgetItem* item = lbStyles->item(i);
        s.fontColors[item->data(Qt::UserRole).toString()] =
            app::ToWindowsColour(item->foreground().color());
    }
    // 0 for colour, 1 for picture.
    s.BKTyp = rbBKFarbe->isChecked() ? 0 : 1;
    s.BKCol = buttonColour(btnBKCol);
    s.BKPic = edBKPic->text();

    s.FontSize1 = seFontSize1->value();
    s.FontSize2 = seFontSize2->value();
    s.AutoChat = cbAutoChat->isChecked();
    s.TabCasesens = cbTabCasesens->isChecked();
    s.Live = cbLive->isChecked();

    s.AskZugMsg = cbAskZugMsg->isChecked();
    s.SendBestaet = cbSendBestaet->isChecked();
    s.SendSofort = cbSendSofort->isChecked();
    s.aufg2Bestaet = cbAufg2Bestaet->isChecked();
    s.FensterNachZug = rbFensterZu->isChecked() ? 1 : rbFensterFrage->isChecked() ? 2 : 0;
    s.BigClocks = cbBigClocks->isChecked();
    s.RapSendSofort = cbRapSendSofort->isChecked();
    s.RapSendBestaet = cbRapSendBestaet->isChecked();
    s.RapAskZugMsg = cbRapAskZugMsg->isChecked();
    s.RapOneKlick = cbRapOneKlick->isChecked();
    s.RapAskZugOpt = cbRapAskZugOpt->isChecked();
    s.oneclick = cbLiveOneClick->isChecked();

    s.Shortcuts = cbShortcuts->isChecked();
    // The map is rebuilt from scratch, and rows with empty text are left out, so clearing a cell
    // removes its shortcut.
    s.shortcuts.clear();
    for (int r = 0; r < sgKurztasten->rowCount(); ++r) {
        const QString text = sgKurztasten->item(r, 1)->text();
        if (!text.isEmpty())
            s.shortcuts.insert(sgKurztasten->item(r, 0)->data(Qt::UserRole).toInt(), text);
    }
    s.SkypeModul = cbSkypeModul->isChecked();
}

// --- profile ---------------------------------------------------------------------

void TfrmOpt::setProfileOnline(bool on)
{
    // m_profileOnline decides whether btnOKClick checks and sends the profile, and whether the
    // fetch timeout still fires.
    m_profileOnline = on;
    for (QWidget* w : {static_cast<QWidget*>(edNachname), static_cast<QWidget*>(edVorname),
                       static_cast<QWidget*>(edGeburt), static_cast<QWidget*>(cbGeschlecht),
                       static_cast<QWidget*>(cbStaerke), static_cast<QWidget*>(edOrt),
                       static_cast<QWidget*>(cbLand), static_cast<QWidget*>(cbMailZug),
                       static_cast<QWidget*>(edHomepage), static_cast<QWidget*>(cbNewsletter),
                       static_cast<QWidget*>(edSkypeName)})
        w->setEnabled(on);
    btnMailOpt->setEnabled(on);
    // The offline notice is shown exactly while the profile controls are disabled.
    pnlOffline->setVisible(!on);
}

void TfrmOpt::fillProfile(const QStringList& raw)
{
    // The cleaned list always has kProfileFields entries, so the indices below read existing
    // entries.
    const QStringList f = CleanProfileFields(raw);
    edNachname->setText(f[0]);
    edVorname->setText(f[1]);
    edGeburt->setText(f[2]);
    // Any gender value other than "m" or "w" selects "-".
    const int g = cbGeschlecht->findData(
        f[3] == QLatin1String("m") || f[3] == QLatin1String("w") ? f[3] : QStringLiteral("-"));
    cbGeschlecht->setCurrentIndex(g);
    bool ok = false;
    const int strength = f[4].toInt(&ok);
    // Values 1 to the number of entries select row value − 1. "3" selects "Vereinsspieler", while
    // "0", "9" or "x" select the first row.
    cbStaerke->setCurrentIndex(ok && strength >= 1 && strength <= cbStaerke->count() ? strength - 1
                                                                                     : 0);
    edOrt->setText(f[5]);
    // The code is matched in upper case. An unknown code leaves the combo where it was.
    const int land = m_countryCodes.indexOf(f[6].toUpper());
    if (land >= 0) cbLand->setCurrentIndex(land);
    // Only "1" checks the boxes; any other value leaves them unchecked.
    cbMailZug->setChecked(f[7] == QLatin1String("1"));
    edHomepage->setText(f[8]);
    cbNewsletter->setChecked(f[9] == QLatin1String("1"));
    edSkypeName->setText(f[10]);
    // What the controls show now is the profile as fetched: a value the
    // controls cannot show as such (an unknown country) is no change.
    m_fetchedProfile = profileFields();
}

QStringList TfrmOpt::profileFields() const
{
    // An empty code (no row selected) is sent as "-".
    const QString gender = cbGeschlecht->currentData().toString();
    // Same order as the indices in fillProfile. A combo with no selection (-1) sends strength 1,
    // and an invalid country row sends an empty code.
    return {edNachname->text(),
            edVorname->text(),
            edGeburt->text(),
            gender.isEmpty() ? QStringLiteral("-") : gender,
            QString::number(qMax(0, cbStaerke->currentIndex()) + 1),
            edOrt->text(),
            m_countryCodes.value(cbLand->currentIndex()),
            cbMailZug->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
            edHomepage->text(),
            cbNewsletter->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
            edSkypeName->text()};
}

void TfrmOpt::start()
{
    // Without a connected session no wait dialog appears, and the profile page stays disabled.
    if (!m_session || !m_session->session().isConnected()) {
        setProfileOnline(false);
        return;
    }
    net::ProfileService& profile = m_session->profile();
    // The wait dialog deletes itself when closed.
    m_wait = new TfrmWaitState(this);
    m_wait->setAttribute(Qt::WA_DeleteOnClose);
    m_wait->setStatus(app::LookupText(QStringLiteral("HoleBenutzerprofil")));
    // The reply connections and the timeout use this object as context, a child of the wait
    // dialog. Once that dialog is deleted, late replies and the timer no longer reach this window.
    auto* context = new QObject(m_wait);
    connect(&profile, &net::ProfileService::profileReceived, context,
            [this](const QStringList& fields) {
                fillProfile(fields);
                setProfileOnline(true);
                if (m_wait) m_wait->answer(true);
            });
    connect(&profile, &net::ProfileService::requestDropped, context, [this] {
        setProfileOnline(false);
        if (m_wait) m_wait->answer(false);
    });
    // A server that never answers must not leave the member in front of the
    // wait dialog: the profile then counts as not available.
    QTimer::singleShot(kProfileWaitMs, context, [this] {
        // The timeout acts only if the profile has not arrived yet. After a successful reply it
        // does nothing.
        if (m_wait && !m_profileOnline) {
            app::WriteTrace(QStringLiteral("TfrmOpt: no profile from the server in time"));
            m_wait->answer(false);
        }
    });
    // The wait dialog is opened before the request is sent.
    m_wait->open();
    profile.fetchProfile();
}

// --- actions -----------------------------------------------------------------------

void TfrmOpt::reject()
{
    // At the first start the profile page must be confirmed.
    if (!m_firstStart) QDialog::reject();
}

void TfrmOpt::setFirstStart(bool on)
{
    // In first-start mode there is no cancel button, and reject ignores Escape, so the window can
    // only be left with OK.
    m_firstStart = on;
    btnAbbrechen->setVisible(!on);
    if (on) showPage(PageBenutzer);
}

void TfrmOpt::showPage(int page)
{
    // An index outside 0 to PageCount − 1 is ignored, and the current page stays.
    if (page >= 0 && page < PageCount) PageControl1->setCurrentIndex(page);
}

void TfrmOpt::PageControl1Change(int index)
{
    // Keeps the side list in step when the page is changed by code, for example by showPage.
    // Because of the check, setting the row does not loop back through setCurrentIndex.
    if (lbSeiten->currentRow() != index) lbSeiten->setCurrentRow(index);
    // Clamped because currentChanged can report -1. The index is bounded into the range of
    // kPageHeadings.
    const QString key = QString::fromLatin1(
        kPageHeadings.at(static_cast<std::size_t>(qBound(0, index, PageCount - 1))));
    // An empty key falls back to the trimmed tab caption. The last page, for example, shows its
    // tab text.
    lbUeberschrift->setText(key.isEmpty() ? PageControl1->tabText(index).trimmed()
                                          : app::LookupText(key));
}

QString TfrmOpt::heading() const
{
    return lbUeberschrift->text();
}

// Routed through btnOKClick, so Enter runs the same checks as the OK button. A false result keeps
// the window open.
void TfrmOpt::accept()
{
    // Enter in a field means OK, with its checks.
    if (btnOKClick()) QDialog::accept();
}

bool TfrmOpt::btnOKClick()
{
    app::WriteTrace(QStringLiteral("A: TfrmOpt.btnOKClick"));
    // The profile is checked and sent only while the session is connected and the profile was
    // loaded.
    const bool connected = m_session && m_session->session().isConnected();
    // Both names must be longer than two characters after trimming. "Al" is refused, the profile
    // page is shown and nothing is saved.
    if (connected && m_profileOnline &&
        (edNachname->text().trimmed().size() <= 2 || edVorname->text().trimmed().size() <= 2)) {
        showPage(PageBenutzer);
        OpenMessage(this, app::LookupText(QStringLiteral("bitterichtigennamen")),
                    QMessageBox::Warning);
        return false;
    }
    // The profile is sent only if it differs from the baseline taken by fillProfile. The baseline
    // is then updated, so a second OK does not send it again.
    if (connected && m_profileOnline && profileFields() != m_fetchedProfile) {
        m_session->profile().saveProfile(ProfileText(profileFields()));
        m_fetchedProfile = profileFields();
    } else if (!connected && m_profileOnline && profileFields() != m_fetchedProfile) {
        // The link went while the window was open: say so rather than let
        // the profile changes vanish unnoticed.
        OpenMessage(noticeParent(), app::LookupText(QStringLiteral("profilnichtgespeichert")),
                    QMessageBox::Warning);
    }

    app::TSettings& s = m_state.settings;
    // The copy taken before saveSettings is what the change flags below compare against.
    const app::TSettings before = s;
    saveSettings(s);
    // The notice appears only when colour squares are newly chosen, not on every OK with colours
    // set.
    if (before.FeldCol != s.FeldCol && s.FeldCol)
        OpenMessage(noticeParent(), app::LookupText(QStringLiteral("boardcolnect")));

    // A settings file that cannot be written is only traced. OK still succeeds and the window
    // closes.
    const auto ini = m_state.openSettings();
    app::WriteReg(s, *ini, false);
    ini->sync();
    if (ini->status() != QSettings::NoError)
        app::WriteTrace(QStringLiteral("TfrmOpt: the settings file could not be written"));
    // The callback only traces an unavailable secret store; it does not stop the OK.
    app::StoreSecret(s, false, m_secrets, ini->fileName(), m_state.ProfileSuffix, nullptr,
                     [](const app::SecretStatus& status) {
                         if (!status.available)
                             app::WriteTrace(QStringLiteral("TfrmOpt: keyring not available - ") +
                                             status.errorString);
                     });

    // Blank lines are dropped from both lists. Friends are stored trimmed, ignore entries as
    // typed.
    QStringList friends;
    for (const QString& l : mmFreunde->toPlainText().split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) friends.append(l.trimmed());
    QStringList ignore;
    for (const QString& l : mmIgnore->toPlainText().split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty()) ignore.append(l);
    // Cells may lack items, so both are null-checked. Rows with an empty nick are dropped, and the
    // rest are written as "nick=name".
    QStringList skype;
    for (int r = 0; r < sgSkype->rowCount(); ++r) {
        const QString nick =
            sgSkype->item(r, 0) ? sgSkype->item(r, 0)->text().trimmed() : QString();
        const QString name =
            sgSkype->item(r, 1) ? sgSkype->item(r, 1)->text().trimmed() : QString();
        if (!nick.isEmpty()) skype.append(nick + QLatin1Char('=') + name);
    }
    // The lists are compared with what is on disk before writing. After the writes they would
    // always be equal.
    const bool listsChanged =
        friends != ReadChatList(m_state.rootPath(QStringLiteral("friendslist.qv"))) ||
        ignore != ReadChatList(m_state.rootPath(QStringLiteral("ignorelist.qv"))) ||
        skype != ReadChatList(m_state.rootPath(QStringLiteral("skypezuord.qv")));
    // All three files are written on every OK, changed or not. A write failure is only traced.
    for (const auto& [file, lines] : {std::pair{QStringLiteral("friendslist.qv"), friends},
                                      std::pair{QStringLiteral("ignorelist.qv"), ignore},
                                      std::pair{QStringLiteral("skypezuord.qv"), skype}})
        if (!WriteChatList(m_state.rootPath(file), lines))
            app::WriteTrace(QStringLiteral("TfrmOpt: could not write ") + file);

    // Runs after the settings are stored and uses the values just saved.
    copyPluginPieceSet(s);

    // Only these groups set flags. applied is emitted even when changes is empty, for example
    // after changing only notification options.
    OptionChanges changes;
    if (before.hell != s.hell || before.dunk != s.dunk || before.testfeld != s.testfeld ||
        before.Feldgr != s.Feldgr || before.FeldCol != s.FeldCol || before.FeldWood != s.FeldWood ||
        before.FeldFile != s.FeldFile || before.FileHell != s.FileHell ||
        before.FileDunk != s.FileDunk || before.FigCustom != s.FigCustom ||
        before.FigCustFile != s.FigCustFile || before.FigSet != s.FigSet)
        changes |= OptionChange::BoardLook;
    if (before.fontColors != s.fontColors || before.BKTyp != s.BKTyp || before.BKCol != s.BKCol ||
        before.BKPic != s.BKPic || before.FontSize1 != s.FontSize1 ||
        before.FontSize2 != s.FontSize2)
        changes |= OptionChange::ChatLook;
    if (before.TrayIcon != s.TrayIcon || before.Min2Tray != s.Min2Tray)
        changes |= OptionChange::Tray;
    if (before.TabAlleSpiele != s.TabAlleSpiele || before.figgeg != s.figgeg ||
        before.zeigcol != s.zeigcol || before.colstype != s.colstype ||
        before.PListTooltip != s.PListTooltip)
        changes |= OptionChange::GameList;
    if (before.Shortcuts != s.Shortcuts || before.shortcuts != s.shortcuts)
        changes |= OptionChange::Shortcuts;
    if (listsChanged) changes |= OptionChange::ChatLists;
    // Listeners receive the flags through the shared OptionsApplied object, not through this
    // window, which is about to close.
    Q_EMIT OptionsApplied::instance().applied(changes);
    app::WriteTrace(QStringLiteral("E: TfrmOpt.btnOKClick"));
    return true;
}

void TfrmOpt::copyPluginPieceSet(const app::TSettings& s) const
{
    // A piece plug-in is a bitmap under another name; the board reads the
    // ".bmp" beside it, refreshed only when the plug-in changed.
    if (!s.FigCustom || !s.FigCustFile.endsWith(QLatin1String(".fpi"), Qt::CaseInsensitive)) return;
    // An unreadable plug-in file leaves everything as it was.
    QFile plugin(s.FigCustFile);
    if (!plugin.open(QIODevice::ReadOnly)) return;
    const QByteArray data = plugin.readAll();
    // Replaces the four-character ".fpi" ending: "sets/my.fpi" gives "sets/my.bmp".
    const QString copy = s.FigCustFile.left(s.FigCustFile.size() - 4) + QStringLiteral(".bmp");
    QFile old(copy);
    // An existing copy with identical bytes is left untouched.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == data) return;
    // Written through QSaveFile, so a failed or short write leaves the old bitmap and is only
    // traced.
    QSaveFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        app::WriteTrace(QStringLiteral("TfrmOpt: could not copy the piece set to ") + copy);
}

QWidget* TfrmOpt::noticeParent()
{
    // A notice of OK outlives the window, which closes with it.
    return parentWidget() ? parentWidget() : this;
}

void TfrmOpt::btnDatenAufraeumenClick()
{
    if (!m_session) return;
    // Asks first. The data is cleared only if the member answers yes in the callback.
    OpenYesNo(this,
              QStringLiteral(
                  "Wollen Sie die Daten aufräumen? (alle lokalen Partiedaten werden gelöscht)"),
              [this](bool yes) {
                  if (yes) clearLocalData();
              });
}

void TfrmOpt::clearLocalData()
{
    app::WriteTrace(QStringLiteral("A: TfrmOpt.btnDatenAufraeumenClick"));
    net::StoreOwner& owner = m_session->storeOwner();
    store::TLocalStore& st = owner.store();
    // The four in-memory lists are emptied first. Then each tag is saved to disk, and then the
    // lists are announced as changed.
    st.ZAU.clear();
    st.EAN.clear();
    st.AAN.clear();
    st.OwnGames.clear();
    for (std::string_view tag : {store::kTagZAU, store::kTagSPJ, std::string_view("EAN"),
                                 std::string_view("AAN"), std::string_view("WAJ")})
        owner.save(tag);
    // The announcement lists five stores, including watched games, which was saved above but not
    // cleared here.
    owner.announce({net::StoreList::QueuedMoves, net::StoreList::OwnGames,
                    net::StoreList::OwnChallenges, net::StoreList::IncomingChallenges,
                    net::StoreList::WatchedGames});
    app::WriteTrace(QStringLiteral("E: TfrmOpt.btnDatenAufraeumenClick"));
    // The data is gone; the program ends once the member has read so.
    OpenMessage(noticeParent(), app::LookupText(QStringLiteral("DatenBerein")),
                QMessageBox::Information, [] { OptionsApplied::instance().requestProgramEnd(); });
    // Calls QDialog::reject directly, bypassing this class's reject, so the window closes even in
    // first-start mode. The notice above uses noticeParent for that reason.
    QDialog::reject();
}

void TfrmOpt::btnMailOptClick()
{
    // The button is disabled while offline, and without a session it does nothing.
    if (!m_session) return;
    ShowMailOptions(this, *m_session);
}

// --- signals page ------------------------------------------------------------------

void TfrmOpt::chooseSignalFile(int n)
{
    // n is the 1-based signal number.
    SignalRow& r = m_signals[n - 1];
    // The dialog starts at the WAV path already in the text field.
    const QString current = signalField(r.text->text(), 1);
    // A chooser the member opens with a click; it waits for the choice, and
    // what follows uses only the choice and this window, nothing a network
    // reply could change meanwhile.
    const QString file = QFileDialog::getOpenFileName(this, QString(), current,
                                                      QStringLiteral("WAV (*.wav);;* (*)"));
    if (file.isEmpty()) return;
    // A file that fails IsPlayableWav leaves the text unchanged, and the warning names the file.
    // The radio stays as the click left it.
    if (!IsPlayableWav(file)) {
        OpenMessage(this,
                    app::LookupText(QStringLiteral("wavnichtlesbar")) + QStringLiteral("\n") + file,
                    QMessageBox::Warning);
        return;
    }
    // Only the WAV field is replaced; a tune already in the text is kept.
    r.text->setText(withSignalField(r.text->text(), 1, file));
}

void TfrmOpt::chooseSignalTune(int n)
{
    // The dialog starts from the tune field of the row's current text.
    const QString tune = signalField(m_signals[n - 1].text->text(), 2);
    // The callback reads the row text again when the answer arrives, so a WAV path typed meanwhile
    // is kept.
    TfrmSpeakerSound::edit(this, tune, n, [this, n](const QString& edited) {
        SignalRow& r = m_signals[n - 1];
        r.text->setText(withSignalField(r.text->text(), 2, edited));
    });
}

void TfrmOpt::playSignal(int n)
{
    // As configured on the page, not as stored.
    app::TSettings probe = m_state.settings;
    // saveSettings fills a copy of the stored settings, so playing a sound changes nothing in
    // m_state.
    saveSettings(probe);
    app::PlaySignal(probe, n);
}

void TfrmOpt::signalTextEdited(int n)
{
    SignalRow& r = m_signals[n - 1];
    const QString text = r.text->text();
    // Runs on every keystroke. A non-empty, playable WAV field selects the file radio; otherwise a
    // tune that parses to at least one element selects the tune radio. Otherwise the radio stays
    // as it is.
    if (!signalField(text, 1).isEmpty() && IsPlayableWav(signalField(text, 1)))
        r.file->setChecked(true);
    else if (!app::ParseTune(signalField(text, 2)).empty())
        r.speaker->setChecked(true);
}

// --- entry point -----------------------------------------------------------------------

TfrmOpt* OpenOptions(QWidget* parent, net::ClientSession* session, app::AppState& state,
                     app::SecretStore* secrets, int page, bool firstStart,
                     std::function<void(bool accepted)> then)
{
    // The window deletes itself when closed. The returned pointer is valid only until then.
    auto* dialog = new TfrmOpt(state, secrets, session, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // First-start mode opens the profile page and ignores the page argument.
    dialog->setFirstStart(firstStart);
    if (!firstStart) dialog->showPage(page);
    // Called once when the window closes, with true only for OK. An empty function is skipped.
    QObject::connect(dialog, &QDialog::finished, dialog, [then](int result) {
        if (then) then(result == QDialog::Accepted);
    });
    // open() shows the window modally but returns at once; the result arrives through the
    // callback.
    dialog->open();
    // The wait dialog belongs over the shown window, so the fetch starts
    // once the window is up.
    QTimer::singleShot(0, dialog, &TfrmOpt::start);
    // Returned while the window is still open and the profile fetch not yet started.
    return dialog;
}

} // namespace qv::ui
