/*
 * Shows the chat as rich text and exports it. addLine filters ignored nicks, raises wake and
 * whisper signals, logs the line and keeps it raw in m_buffer. render parses each line and appends
 * paragraphs using m_formats. Smileys and position diagrams become document image resources, and
 * links become numbered anchors whose targets are kept in m_links. rebuild clears the document and
 * renders the whole buffer again; changes of styles, font size, ignore list or test board opener
 * go through it, and it empties the caches, which belong to one build.
 */
#include "ui/chat/chatview.h"

#include "app/language.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/trace.h"
#include "ui/chat/smileys.h"
#include "widgets/fenbild.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace qv::ui {

using app::LookupText;

namespace {

// Internal URL schemes: qvsmiley and qvfen name image resources in the document, and qvlink
// anchors carry an index into m_links.
const QString kSmileyScheme = QStringLiteral("qvsmiley:");
const QString kFenScheme = QStringLiteral("qvfen:");
const QString kLinkScheme = QStringLiteral("qvlink:");

// Signals of Part "ding" numbering: 3 wake call, 7 whisper.
constexpr int kWakeSignal = 3;
constexpr int kWhisperSignal = 7;

QString pngDataUri(const QImage& img)
{
    // Encodes the image as PNG in memory and returns it as a base64 data URI, which saveHtml
    // embeds in its file.
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

void showFenDialog(QWidget* parent, const QString& fen)
{
    // The dialog opens without blocking and deletes itself when closed.
    auto* dlg = new QDialog(parent);
    dlg->setObjectName(QStringLiteral("frmFen"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(QStringLiteral("FEN"));
    auto* edit = new QLineEdit(fen, dlg);
    edit->setObjectName(QStringLiteral("edFen"));
    edit->setReadOnly(true);
    // The read-only field starts fully selected, ready to copy, and is made wide enough for the
    // whole position plus 24 pixels.
    edit->selectAll();
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(fen) + 24);
    auto* ok = new QPushButton(QStringLiteral("OK"), dlg);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    auto* l = new QVBoxLayout(dlg);
    l->addWidget(edit);
    l->addWidget(ok, 0, Qt::AlignRight);
    dlg->open();
}

} // namespace

QString WrapText(const QString& text, int width)
{
    // Cuts each line into pieces of at most `width` characters. It breaks at the last blank at or
    // before `width`, or hard at `width` when there is none or the only one is at position 0.
    // Example, width 10: "hello world again" has its blank at 5 and gives "hello". The rest loses
    // one leading blank, and "world again" splits at 5 again into "world" and "again".
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        while (line.size() > width) {
            qsizetype cut = line.lastIndexOf(QLatin1Char(' '), width);
            if (cut <= 0) cut = width;
            // Pieces are trimmed, except a piece made only of blanks, which is kept as it is
            // rather than emptied.
            out.append(line.left(cut).trimmed().isEmpty() ? line.left(cut)
                                                          : line.left(cut).trimmed());
            line = line.mid(cut);
            if (line.startsWith(QLatin1Char(' '))) line.remove(0, 1);
        }
        out.append(line);
    }
    return out.join(QLatin1Char('\n'));
}

TChatView::TChatView(QWidget* parent) : TMailView(parent)
{
    setObjectName(QStringLiteral("rvChat"));
    // Clicks never navigate the browser; every link arrives through anchorClicked below.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    document()->setUndoRedoEnabled(false);
    document()->setDocumentMargin(4);
    // The ratio the pictures are drawn at; matchPictureRatio redraws them when the window reaches
    // a screen with another ratio.
    m_pictureRatio = devicePixelRatioF();
    // Defaults for opening web addresses and choosing a save file; rvJump uses both through these
    // members.
    m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_chooseFile = [this](const QString& title, const QString& filter) {
        // A chooser the member opens with a click; it waits for the choice, and
        // what follows uses only the choice and this window, nothing a network
        // reply could change meanwhile.
        return QFileDialog::getSaveFileName(this, title, QString(), filter);
    };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString s = url.toString();
        // Only qvlink anchors are handled; the number after the scheme is the link's index in
        // m_links.
        if (s.startsWith(kLinkScheme)) rvJump(s.mid(kLinkScheme.size()).toInt());
    });
    restyle();
}

void TChatView::setSettings(const app::TSettings* settings)
{
    m_settings = settings;
    // Formats are applied when text is inserted, so new settings need a restyle and a full rebuild
    // to reach the lines already shown.
    restyle();
    rebuild();
}

void TChatView::setFontSize(int pointSize)
{
    // An unchanged size does nothing; any other size rebuilds the whole view.
    if (pointSize == m_pointSize) return;
    m_pointSize = pointSize;
    restyle();
    rebuild();
}

void TChatView::restyle()
{
    // Without settings, a default-constructed TSettings supplies the colours.
    static const app::TSettings defaults;
    m_formats = ChatStyleFormats(m_settings ? *m_settings : defaults, m_pointSize);
    QFont f = ChatFont(m_pointSize);
    document()->setDefaultFont(f);
}

void TChatView::setTestBoardOpener(std::function<void(const QString& fen)> open)
{
    m_openTestBoard = std::move(open);
    // Rebuilds because renderFen adds the test board link only when an opener is set.
    rebuild();
}

void TChatView::setIgnoreList(const QStringList& nicks)
{
    // Lines dropped from the buffer are gone for good: taking a nick off the list later does not
    // bring them back.
    if (nicks == m_ignored) return;
    m_ignored = nicks;
    const QString von = LookupText(QStringLiteral("von"));
    const auto removed = m_buffer.removeIf(
        [&](const QString& line) { return IsIgnoredLine(PlainChatText(line), m_ignored, von); });
    // Rebuilds only when a line was removed; otherwise the view already matches the list.
    if (removed > 0) rebuild();
}

void TChatView::setAutoScroll(bool on)
{
    m_autoScroll = on;
    if (on) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int TChatView::paragraphCount() const
{
    return document()->blockCount();
}

void TChatView::addLine(const QString& line)
{
    // 1. The ignore list.
    const QString plain = PlainChatText(line);
    // An ignored line stops here: it raises no signal and reaches neither the log, the whisper
    // window nor the buffer.
    if (IsIgnoredLine(plain, m_ignored, LookupText(QStringLiteral("von")))) return;
    // 2. Signals.
    if (IsWakeLine(line)) {
        Q_EMIT wakeReceived();
        if (m_settings) app::PlaySignal(*m_settings, kWakeSignal);
    }
    if (IsWhisperLine(plain)) {
        Q_EMIT whisperReceived();
        if (m_settings) app::PlaySignal(*m_settings, kWhisperSignal);
    }
    // 3. The log.
    if (!m_logFile.isEmpty()) appendLog(plain);
    // 4. Whispers for the live window.
    if (const auto w = ParseWhisper(plain)) Q_EMIT whisperLine(w->nick, w->text, w->own);
    // 5. The buffer, and a rebuild when the view has grown long.
    while (m_buffer.size() > kChatBufferLines)
        m_buffer.removeFirst();
    // The rebuild runs before this line is rendered or buffered, so it draws only the older lines
    // and the new line is drawn once, afterwards. The counter restarts at kChatBufferLines, so the
    // next rebuild comes kChatRebuildAfter - kChatBufferLines + 1 lines later.
    if (++m_sinceRebuild > kChatRebuildAfter) {
        m_sinceRebuild = kChatBufferLines;
        rebuild();
    }
    render(line, true);
    // Appended after rendering and rebuilding, so the line is in the buffer for the next rebuild
    // without being drawn twice now.
    m_buffer.append(line);
}

void TChatView::rebuild()
{
    ++m_rebuilds;
    // Position and end-of-view state are read before the clear, so a view scrolled to the end
    // stays at the end.
    const int scroll = verticalScrollBar()->value();
    const bool atEnd = scroll >= verticalScrollBar()->maximum();
    document()->clear();
    // The link, picture and diagram caches belong to one document build and restart empty, so link
    // indices start again at 0 and diagram ids at 1.
    m_links.clear();
    m_pictures.clear();
    m_fenOf.clear();
    m_fenImage.clear();
    m_pictureRatio = devicePixelRatioF();
    // The cleared document keeps one empty paragraph, and the first rendered line takes it over.
    m_empty = true;
    QTextCursor c(document());
    // Groups all of the rebuild's insertions into one edit operation of the document.
    c.beginEditBlock();
    for (const QString& l : std::as_const(m_buffer))
        render(l, false);
    c.endEditBlock();
    if (m_autoScroll || atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    else
        verticalScrollBar()->setValue(std::min(scroll, verticalScrollBar()->maximum()));
}

QString TChatView::imageName(int picture)
{
    // Each smiley number is added to the document once per build, at the current ratio; later uses
    // share the same resource name.
    if (!m_pictures.contains(picture)) {
        document()->addResource(QTextDocument::ImageResource,
                                QUrl(kSmileyScheme + QString::number(picture)),
                                SmileyPicture(picture, m_pictureRatio));
        m_pictures.insert(picture);
    }
    return kSmileyScheme + QString::number(picture);
}

void TChatView::addLink(QTextCursor& c, const QString& text, const QString& target)
{
    QTextCharFormat f = m_formats[kStyleLink];
    f.setAnchor(true);
    // The anchor carries the link's index, taken before the append: the third link of a build
    // becomes qvlink:2 and m_links[2].
    f.setAnchorHref(kLinkScheme + QString::number(m_links.size()));
    // The target is a member's text: the tool tip shows it, never reads it as markup.
    f.setToolTip(target.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                     ? Qt::convertFromPlainText(target, Qt::WhiteSpaceNormal)
                     : QString());
    m_links.append(target);
    c.insertText(text, f);
}

void TChatView::matchPictureRatio()
{
    const qreal dpr = devicePixelRatioF();
    // Does nothing until the window reaches a screen with another pixel ratio; paintEvent calls
    // this before every paint.
    if (dpr == m_pictureRatio) return;
    m_pictureRatio = dpr;
    // Same logical sizes, so the layout stands; only the pixels change.
    for (const int picture : std::as_const(m_pictures))
        document()->addResource(QTextDocument::ImageResource,
                                QUrl(kSmileyScheme + QString::number(picture)),
                                SmileyPicture(picture, dpr));
    // Diagrams are redrawn from the position kept under each id, replacing the resource under the
    // same name.
    for (auto it = m_fenOf.cbegin(); it != m_fenOf.cend(); ++it)
        document()->addResource(QTextDocument::ImageResource,
                                QUrl(kFenScheme + QString::number(it.key())),
                                FenDiagram(it.value(), dpr));
}

void TChatView::paintEvent(QPaintEvent* event)
{
    matchPictureRatio();
    TMailView::paintEvent(event);
}

QSizeF TChatView::FenDiagramSize()
{
    // Eight squares of 16 pixels plus 2: 130 by 130 logical pixels.
    const int side = 8 * 16 + 2;
    return QSizeF(side, side);
}

QImage TChatView::FenDiagram(const QString& fen, qreal dpr)
{
    const int side = int(FenDiagramSize().width());
    // Ratios at or below 1, and NaN, draw at 1; larger ratios scale the pixel size, so 1.5 gives
    // 195 by 195.
    if (!(dpr > 1.0)) dpr = 1.0;
    QImage img(QSize(side, side) * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    // A null image means ZeichneFenBild could not draw the text; callers then show the text or do
    // nothing.
    if (!widgets::ZeichneFenBild(img, fen.trimmed(), 16, false, true)) return {};
    return img;
}

bool TChatView::renderFen(QTextCursor& c, const QString& fen)
{
    const QTextCharFormat& normal = m_formats[kStyleNormalerText];
    const QString key = fen.trimmed();
    // Diagrams are keyed by the trimmed position, so a position repeated in later lines reuses its
    // id and image; 0 means not drawn yet.
    int id = m_fenImage.value(key, 0);
    QSizeF size;
    if (id == 0) {
        // At most kChatDiagramImages different diagrams are drawn per build; beyond that,
        // positions stay as text.
        const QImage img =
            m_fenOf.size() < kChatDiagramImages ? FenDiagram(fen, m_pictureRatio) : QImage();
        if (img.isNull()) {
            // Not a position, or the document holds enough diagrams: shown as
            // the text it is.
            c.insertText(QStringLiteral("FEN(") + fen + QLatin1Char(')'), normal);
            return false;
        }
        // Ids run 1, 2, 3 in order of first appearance, following m_fenOf's size.
        id = int(m_fenOf.size()) + 1;
        document()->addResource(QTextDocument::ImageResource,
                                QUrl(kFenScheme + QString::number(id)), img);
        m_fenOf.insert(id, key);
        m_fenImage.insert(key, id);
        size = img.deviceIndependentSize();
    } else {
        size = FenDiagramSize();
    }
    const QString name = kFenScheme + QString::number(id);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // The diagram gets its own centred paragraph. A paragraph of action links follows, then a
    // fresh paragraph indented by four blanks, where the rest of the chat line continues.
    c.insertBlock(centred);
    QTextImageFormat pic;
    pic.setName(name);
    pic.setWidth(size.width());
    pic.setHeight(size.height());
    c.insertImage(pic);
    c.insertBlock(QTextBlockFormat());
    const QString f = fen.trimmed();
    c.insertText(QStringLiteral("* ( "), normal);
    // Each action link's target is a prefix, a ';' and the trimmed position; rvJump splits it
    // again at the first ';'.
    addLink(c, QLatin1Char('[') + LookupText(QStringLiteral("ZeigeFEN")) + QLatin1Char(']'),
            QStringLiteral("fen;") + f);
    if (m_openTestBoard) {
        c.insertText(QStringLiteral("  "), normal);
        addLink(c, QLatin1Char('[') + LookupText(QStringLiteral("OpenTestfeld")) + QLatin1Char(']'),
                QStringLiteral("testfen;") + f);
    }
    c.insertText(QStringLiteral(" "), normal);
    addLink(c, QLatin1Char('[') + LookupText(QStringLiteral("SavePic")) + QLatin1Char(']'),
            QStringLiteral("savefen;") + f);
    c.insertText(QStringLiteral("  "), normal);
    addLink(c, QLatin1Char('[') + LookupText(QStringLiteral("PicToClip")) + QLatin1Char(']'),
            QStringLiteral("copyfen;") + f);
    c.insertText(QStringLiteral(" )"), normal);
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("    "), normal);
    // True tells render that a diagram was placed and counts toward the line's limit.
    return true;
}

void TChatView::render(const QString& line, bool scroll)
{
    QScrollBar* bar = verticalScrollBar();
    // The scroll position before inserting, restored afterwards unless auto-scroll is on, so
    // reading older lines is not disturbed.
    const int before = bar->value();
    const ChatLine parsed = ParseChatLine(line);
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    if (parsed.centred) block.setAlignment(Qt::AlignHCenter);
    // The document starts with one empty paragraph; the first line takes it.
    if (m_empty)
        c.setBlockFormat(block);
    else
        c.insertBlock(block);
    m_empty = false;
    // A separator puts a full-width rule under its paragraph. The new block format replaces the
    // one set above, centring included.
    if (parsed.separator) {
        QTextBlockFormat rule;
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 100));
        c.setBlockFormat(rule);
    }
    int smileys = 0;
    int diagrams = 0;
    for (const ChatItem& item : parsed.items) {
        const QTextCharFormat& f =
            m_formats[static_cast<std::size_t>(std::clamp(item.style, 0, kLastChatStyle))];
        switch (item.kind) {
        case ChatItem::Text:
            c.insertText(item.text, f);
            break;
        case ChatItem::Link:
            addLink(c, item.text, item.target);
            break;
        case ChatItem::Picture: {
            // Pictures beyond kChatLineSmileys in one line are shown as their text, in the item's
            // style.
            if (++smileys > kChatLineSmileys) {
                c.insertText(SmileyFirstText(item.picture), f);
                break;
            }
            QTextImageFormat pic;
            pic.setName(imageName(item.picture));
            pic.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            c.insertImage(pic);
            break;
        }
        case ChatItem::Fen:
            // Diagrams beyond kChatLineDiagrams are shown as text in the same way; a position that
            // renderFen shows as text does not count toward the limit.
            if (diagrams >= kChatLineDiagrams)
                c.insertText(QStringLiteral("FEN(") + item.text + QLatin1Char(')'),
                             m_formats[kStyleNormalerText]);
            else if (renderFen(c, item.text))
                ++diagrams;
            break;
        }
    }
    // During a rebuild, rebuild itself handles the scroll position.
    if (!scroll) return;
    if (m_autoScroll)
        bar->setValue(bar->maximum());
    else
        bar->setValue(before);
}

void TChatView::rvJump(int link)
{
    // Ignores indices outside the current build's list.
    if (link < 0 || link >= m_links.size()) return;
    const QString entry = m_links[link];
    // Takes everything after the first ';', further semicolons included: "fen;a;b" gives "a;b".
    const QString fen = entry.section(QLatin1Char(';'), 1);
    // Prefixes are matched regardless of case, in the order below.
    const auto is = [&entry](const char* prefix) {
        return entry.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
    };
    if (is("TESTFEN")) {
        if (m_openTestBoard) m_openTestBoard(fen);
    } else if (is("SAVEFEN")) {
        // The saved and copied pictures are drawn fresh from the position, not taken from the
        // diagram shown.
        const QImage img = FenDiagram(fen);
        if (img.isNull()) return;
        QString path = m_chooseFile ? m_chooseFile(LookupText(QStringLiteral("SavePic")),
                                                   QStringLiteral("Bitmaps (*.bmp)"))
                                    : QString();
        // An empty path, from a cancelled chooser or from having no chooser, saves nothing.
        if (path.isEmpty()) return;
        if (!path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
            path += QLatin1String(".bmp");
        QSaveFile file(path);
        // If opening, writing or committing fails, messageWanted reports the path, and QSaveFile
        // leaves any existing file untouched.
        if (!file.open(QIODevice::WriteOnly) || !img.save(&file, "BMP") || !file.commit())
            Q_EMIT messageWanted(LookupText(QStringLiteral("FehlerSpeichern")) + QLatin1Char(' ') +
                                 path);
    } else if (is("COPYFEN")) {
        const QImage img = FenDiagram(fen);
        if (!img.isNull()) QGuiApplication::clipboard()->setImage(img);
    } else if (is("FEN")) {
        showFenDialog(this, fen);
    } else if (is("HTTP:") || is("HTTPS:")) {
        // Only web addresses leave the program.
        const QUrl url = QUrl::fromUserInput(entry);
        // fromUserInput may rewrite the text, so the scheme and a non-empty host are checked again
        // on the result before it is opened. Targets with any other prefix do nothing.
        if (url.isValid() &&
            (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
            !url.host().isEmpty() && m_openUrl)
            m_openUrl(url);
    }
}

bool TChatView::startLog(const QString& path)
{
    QFile f(path);
    // Opens only to check that the file can be appended to, creating it if missing; each logged
    // line reopens the file by path.
    if (!f.open(QIODevice::Append | QIODevice::Text)) return false;
    m_logFile = path;
    return true;
}

void TChatView::stopLog()
{
    // An empty path turns logging off in addLine.
    m_logFile.clear();
}

void TChatView::appendLog(const QString& plain)
{
    QFile f(m_logFile);
    // If the log cannot be opened, the failure is traced and the line skipped; logging stays on.
    if (!f.open(QIODevice::Append | QIODevice::Text)) {
        app::WriteTrace(QStringLiteral("Chat-Log nicht schreibbar: ") + m_logFile);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Each entry is the local time as yyyy-MM-dd hh:mm:ss, a colon and the plain line, written in
    // UTF-8.
    f.write((now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(':') + plain +
             QLatin1Char('\n'))
                .toUtf8());
}

int TChatView::placedPictureCount() const
{
    int n = 0;
    // Counts image characters, smileys and diagrams alike. Adjacent images with the same format
    // share one fragment, hence the fragment length.
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) n += it.fragment().length();
    return n;
}

QString TChatView::plainTextWithSmileys() const
{
    QStringList lines;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        QString line;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat()) {
                const QString name = f.toImageFormat().name();
                const int n = frag.length();
                // One replacement per image character, since a fragment can hold several identical
                // images: smileys become their first text, diagrams "[FEN]".
                for (int k = 0; k < n; ++k)
                    line += name.startsWith(kSmileyScheme)
                                ? SmileyFirstText(name.mid(kSmileyScheme.size()).toInt())
                                : QStringLiteral("[FEN]");
            } else {
                line += frag.text();
            }
        }
        // Soft line breaks inside a paragraph become real ones.
        line.replace(QChar::LineSeparator, QLatin1Char('\n'));
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

bool TChatView::saveText(const QString& path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    // Wrapped to 70 columns and ended with a newline; QSaveFile replaces the file only on commit.
    f.write(WrapText(plainTextWithSmileys(), 70).toUtf8());
    f.write("\n");
    return f.commit();
}

bool TChatView::saveHtml(const QString& path) const
{
    QTextDocument* doc = document();
    const QString oldTitle = doc->metaInformation(QTextDocument::DocumentTitle);
    // The title is set only for the export and restored right after, so the document on screen
    // keeps its own.
    doc->setMetaInformation(
        QTextDocument::DocumentTitle,
        QStringLiteral("Quorvel-Chat ") +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    QString html = doc->toHtml();
    doc->setMetaInformation(QTextDocument::DocumentTitle, oldTitle);
    // The pictures go into the file itself; links keep only web targets.
    static const QRegularExpression img(QStringLiteral("src=\"(qvsmiley|qvfen):([0-9]+)\""));
    QString out;
    out.reserve(html.size());
    qsizetype from = 0;
    QHash<QString, QString> uris;
    // First pass: each internal image source becomes a data URI, and the uris cache encodes a
    // repeated picture only once.
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString name = m.captured(1) + QLatin1Char(':') + m.captured(2);
        if (!uris.contains(name)) {
            // A smiley has no size in the HTML, so it goes at ratio 1: a
            // browser would show a sharper one twice as large.
            const QImage pic =
                m.captured(1) == QLatin1String("qvsmiley")
                    ? SmileyPicture(m.captured(2).toInt())
                    : doc->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            uris.insert(name, pngDataUri(pic));
        }
        out += QStringView(html).mid(from, m.capturedStart() - from);
        out += QStringLiteral("src=\"") + uris.value(name) + QLatin1Char('"');
        from = m.capturedEnd();
    }
    out += QStringView(html).mid(from);
    static const QRegularExpression link(QStringLiteral("href=\"qvlink:([0-9]+)\""));
    QString result;
    from = 0;
    // Second pass: a link's target becomes the href, HTML-escaped, only when it is a web address;
    // every other link, such as the diagram actions, points to "#".
    for (auto it = link.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        // An index outside m_links gives an empty target, which becomes "#".
        const QString target = m_links.value(m.captured(1).toInt());
        result += QStringView(out).mid(from, m.capturedStart() - from);
        const bool web = target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                         target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        result += QStringLiteral("href=\"") + (web ? target.toHtmlEscaped() : QStringLiteral("#")) +
                  QLatin1Char('"');
        from = m.capturedEnd();
    }
    result += QStringView(out).mid(from);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(result.toUtf8());
    return f.commit();
}

void TChatView::copyAll()
{
    // Copies the whole text, then clears the selection and leaves the caret where the selection
    // ended.
    selectAll();
    copy();
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
}

} // namespace qv::ui
