/*
 * Shows a game's notation, which it takes from a NotationModel, as wrapped and scrolled text, and
 * lets the user step through the moves by clicking and by keys. rebuild turns the model's UTF-8
 * text into a shown QString with font runs, together with tables that map 1-based byte positions
 * to shown indices and back. wrap then breaks the model's hard lines into view lines measured with
 * QTextLayout, and a line's layout is created only when painting or a click needs it. Model
 * callbacks mark the text dirty and queue the rebuild for after the model's change, and every
 * reader calls ensureLayout first. Questions that need a dialog run without blocking and are
 * tagged with the model revision, so they can be dropped when the game moves on.
 */
#include "widgets/notation.h"

#include "app/trace.h"
#include "chess/nag.h"
#include "widgets/notationdialogs.h"
#include "widgets/pgnerrortext.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace qv::widgets {

using chess::FontLevel;

namespace {

// UTF-8 continuation bytes have the top bits 10, that is 0x80..0xBF.
bool isContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The signs the NAG glyph letters stand for in chess literature, and the
// typed forms for fonts that lack a sign.
struct GlyphSign {
    int nag;
    const char16_t* sign;
    const char* typed;
};
constexpr GlyphSign kGlyphSigns[] = {
    {22, u"\u2A00", "(.)"},  // zugzwang
    {8, u"\u25A1", "[]"},    // only move
    {18, u"+\u2212", "+-"},  // White is winning
    {16, u"\u00B1", "+/-"},  // White is clearly better
    {14, u"\u2A72", "+="},   // White is slightly better
    {11, u"=", "="},         // equal
    {13, u"\u221E", "~"},    // unclear
    {15, u"\u2A71", "=+"},   // Black is slightly better
    {17, u"\u2213", "-/+"},  // Black is clearly better
    {19, u"\u2212+", "-+"},  // Black is winning
    {44, u"=\u221E", "=/~"}, // compensation
    {132, u"\u21C6", "<=>"}, // counterplay
    {36, u"\u2191", "^"},    // initiative
    {40, u"\u2192", "->"},   // attack
    {138, u"\u2295", "(+)"}, // time trouble
    {32, u"\u27F3", "@"},    // development
    {146, u"N", "N"},        // novelty
    {140, u"\u2206", "/\\"}, // with the idea
    {142, u"\u2313", "[+]"}, // better is
};

// Looks up the glyph's NAG in the table. The sign is used only if the font has every code point of
// it, otherwise the typed form; a NAG missing from the table shows the glyph letter itself.
QString symbolOfGlyph(char glyph, const QFontMetricsF& fm)
{
    const int nag = chess::NagOfGlyph(glyph);
    for (const GlyphSign& g : kGlyphSigns) {
        if (g.nag != nag) continue;
        const QString sign = QString::fromUtf16(g.sign);
        for (const char32_t c : sign.toUcs4())
            if (!fm.inFontUcs4(c)) return QString::fromLatin1(g.typed);
        return sign;
    }
    return QString(QLatin1Char(glyph));
}

// Input and paint handlers run inside Qt's event delivery, where nothing may
// be thrown; a failure is traced and the event is dropped.
template <typename F> void guarded(const char* where, F&& f)
{
    // Only std::exception is caught here; anything else leaves the handler.
    try {
        f();
    } catch (const std::exception& e) {
        app::WriteTrace(QStringLiteral("TNotation.") + QLatin1String(where) + QStringLiteral(": ") +
                        QString::fromUtf8(e.what()));
    }
}

NotationFont defaultFont(bool maroon = false)
{
    NotationFont f;
    f.font = QApplication::font();
    f.color = maroon ? QColor(128, 0, 0) : QColor(Qt::black);
    return f;
}

// Size of a font in pixels whether it was given in points or pixels.
qreal pixelSizeOf(const QFont& f)
{
    // A positive pixel size means the font was given in pixels; otherwise QFontInfo gives the
    // pixel size of the font actually matched for the point size.
    if (f.pixelSize() > 0) return f.pixelSize();
    return QFontInfo(f).pixelSize();
}

void copySize(QFont& to, const QFont& from)
{
    if (from.pixelSize() > 0)
        to.setPixelSize(from.pixelSize());
    else
        to.setPointSizeF(from.pointSizeF());
}

// setWeight comes after setBold, so the source's exact weight wins over bold's default weight.
void copyStyle(QFont& to, const QFont& from)
{
    to.setBold(from.bold());
    to.setWeight(from.weight());
    to.setItalic(from.italic());
    to.setUnderline(from.underline());
    to.setStrikeOut(from.strikeOut());
}

} // namespace

// --- Children ------------------------------------------------------------------

TNotatPaintbox::TNotatPaintbox(TNotation* owner) : QWidget(owner), m_owner(owner)
{
    // Opaque because paintNotation fills the whole box before it draws the text.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TNotatPaintbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    guarded("Paint", [&] { m_owner->paintNotation(painter); });
}

void TNotatPaintbox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        guarded("MouseDown", [&] { m_owner->NotatMouseDown(event->position().toPoint()); });
    // Accepted for every button, so a press on the text never reaches the parent.
    event->accept();
}

void TNotatPaintbox::wheelEvent(QWheelEvent* event)
{
    // Wheel events go to the scroll bar, which scrolls by lines and repaints through its
    // valueChanged.
    QApplication::sendEvent(m_owner->scrollBar(), event);
}

TNotatScrollbar::TNotatScrollbar(TNotation* owner) : QScrollBar(Qt::Vertical, owner), m_owner(owner)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TNotatScrollbar::keyPressEvent(QKeyEvent* event)
{
    if (!m_owner->handleKey(event)) QScrollBar::keyPressEvent(event);
}

// --- Creation ---------------------------------------------------------------------

TNotation::TNotation(QWidget* parent) : QFrame(parent)
{
    m_fontHeadLine = defaultFont();
    m_fontComment = defaultFont(true);
    m_font0 = defaultFont();
    m_font1 = defaultFont();
    m_font2 = defaultFont();
    m_color = palette().color(QPalette::Base);

    m_paintbox = new TNotatPaintbox(this);
    m_scrollbar = new TNotatScrollbar(this);
    m_scrollbar->setRange(0, 0);
    m_scrollbar->setSingleStep(1);
    // A scroll only repaints; the highlight's position is worked out again during paint.
    connect(m_scrollbar, &QScrollBar::valueChanged, m_paintbox, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::StrongFocus);
    // Keyboard focus sits on the scroll bar, whose keyPressEvent hands the navigation keys to
    // handleKey.
    setFocusProxy(m_scrollbar);

    // Order matters: the bevel width set by updateFrame feeds relayout's insets, the model is
    // bound before any text is read, and the line height must exist before relayout divides by it.
    updateFrame();
    bindModel();
    recomputeLineHeight();
    resize(sizeHint());
    relayout();
}

TNotation::~TNotation()
{
    // An open question is a child; its answer must not reach a control that
    // is going away.
    if (m_question) {
        // Disconnected first, so deleting the dialog does not deliver its finished answer to this
        // control.
        m_question->disconnect(this);
        delete m_question.data();
    }
    // The model is destroyed after this body; freeing its tree must not call
    // back into a control that is going away.
    m_model.OnMoveChange = nullptr;
    m_model.OnError = nullptr;
    m_model.On50MovesRule = nullptr;
    m_model.On3Repetition = nullptr;
    m_model.OnGameChanged = nullptr;
    m_model.OnFischerInfo = nullptr;
    m_model.chooseAddMove = nullptr;
    m_model.chooseVariation = nullptr;
    m_model.onBeep = nullptr;
    m_model.onTextChanged = nullptr;
}

void TNotation::bindModel()
{
    m_model.OnMoveChange = [this](const chess::TZug& zug, const chess::TSchachbrett& board,
                                  bool next) { modelMoveChanged(zug, board, next); };
    m_model.OnError = [this](const chess::PgnReadError& error) {
        Q_EMIT OnError(this, PgnErrorText(error.code, English()));
    };
    m_model.On50MovesRule = [this] { Q_EMIT On50MovesRule(this); };
    m_model.On3Repetition = [this] { Q_EMIT On3Repetition(this); };
    m_model.OnGameChanged = [this] { Q_EMIT OnGameChanged(this); };
    m_model.OnFischerInfo = [this](const chess::TFischerInfo& fi) {
        Q_EMIT OnFischerInfo(this, fi);
    };
    // The questions are asked here, with the model's two-step forms; the
    // model's blocking choosers stay unset.
    m_model.onBeep = [] { QApplication::beep(); };
    m_model.onTextChanged = [this] { textChanged(); };
}

QSize TNotation::sizeHint() const
{
    return {220, 300};
}

QPoint TNotation::dialogAnchor() const
{
    // Dialogs open at the control's bottom-left corner in screen coordinates.
    return mapToGlobal(QPoint(0, height()));
}

// --- Game text ----------------------------------------------------------------------

int TNotation::LoadGame(const QString& text)
{
    return m_model.LoadGame(text.toStdString());
}

QString TNotation::GameText()
{
    return QString::fromStdString(m_model.GameText());
}

QString TNotation::HeaderText() const
{
    return QString::fromStdString(m_model.HeaderText());
}

void TNotation::CopyGameToClipboard()
{
    // QApplication::clipboard may be null; nothing is copied then.
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(GameText());
}

QString TNotation::DisplayText()
{
    return QString::fromStdString(m_model.DisplayText());
}

// --- Properties -------------------------------------------------------------------------

void TNotation::setUeberschrift(bool on)
{
    m_model.setUeberschrift(on);
    rebuild();
}

void TNotation::setEnglish(bool on)
{
    // An unchanged setting skips the costly rebuild.
    if (on == m_model.english()) return;
    m_model.setEnglish(on);
    rebuild();
}

void TNotation::setFontHeadLine(const NotationFont& f)
{
    m_fontHeadLine = f;
    rebuild();
}

void TNotation::setFontComment(const NotationFont& f)
{
    m_fontComment = f;
    // The comment font may be no larger than the largest of the three variation fonts: with sizes
    // 10, 12 and 11 a 14-pixel comment font is cut to 12.
    const QFont* largest = &m_font0.font;
    for (const QFont* v : {&m_font1.font, &m_font2.font})
        if (pixelSizeOf(*v) > pixelSizeOf(*largest)) largest = v;
    if (pixelSizeOf(m_fontComment.font) > pixelSizeOf(*largest))
        copySize(m_fontComment.font, *largest);
    rebuild();
}

void TNotation::setFont0Var(const NotationFont& f)
{
    m_font0 = f;
    // The variation fonts follow the main font's family and size and keep their own style; the
    // comment font is capped at the main size. Line height depends on the main font, so it is
    // worked out again before relayout.
    m_paintbox->setFont(f.font);
    for (NotationFont* v : {&m_font1, &m_font2}) {
        v->font.setFamily(f.font.family());
        copySize(v->font, f.font);
    }
    if (pixelSizeOf(m_fontComment.font) > pixelSizeOf(f.font)) copySize(m_fontComment.font, f.font);
    recomputeLineHeight();
    relayout();
}

void TNotation::setFont1Var(const NotationFont& f)
{
    m_font1.color = f.color;
    // Only colour and style are taken; family and size stay tied to the main font.
    copyStyle(m_font1.font, f.font);
    rebuild();
}

void TNotation::setFont2Var(const NotationFont& f)
{
    m_font2.color = f.color;
    copyStyle(m_font2.font, f.font);
    rebuild();
}

void TNotation::setIndent0Var(int px)
{
    // The comparison is made before clamping, so a negative value always triggers a rebuild at 0.
    if (px == m_indent[0]) return;
    m_indent[0] = std::clamp(px, 0, 0xFFFF);
    rebuild();
}

void TNotation::setIndent1Var(int px)
{
    if (px == m_indent[1]) return;
    m_indent[1] = std::clamp(px, 0, 0xFFFF);
    rebuild();
}

void TNotation::setIndent2Var(int px)
{
    if (px == m_indent[2]) return;
    m_indent[2] = std::clamp(px, 0, 0xFFFF);
    rebuild();
}

void TNotation::setAutoBold(bool on)
{
    m_autoBold = on;
    rebuild();
}

void TNotation::setZeilenabstand(int px)
{
    // Clamped before comparing, so a value that clamps to the current spacing changes nothing.
    px = std::clamp(px, 0, 0xFFFF);
    if (px == m_zeilenabstand) return;
    m_zeilenabstand = px;
    recomputeLineHeight();
    relayout();
}

void TNotation::setBorderWidthNotat(int px)
{
    m_borderWidth = std::clamp(px, 0, 0xFFFF);
    relayout();
}

void TNotation::setBevelWidthNotat(int px)
{
    // Zero or negative widths are ignored.
    if (px <= 0) return;
    m_bevelWidth = std::min(px, 0xFFFF);
    updateFrame();
    relayout();
}

void TNotation::setBevelOuter(TBevelCut cut)
{
    m_bevelOuter = cut;
    updateFrame();
}

void TNotation::setBevelInner(TBevelCut cut)
{
    m_bevelInner = cut;
    updateFrame();
}

void TNotation::setColor(const QColor& c)
{
    m_color = c;
    m_paintbox->update();
}

void TNotation::setGlyphsAsSymbols(bool on)
{
    m_glyphsAsSymbols = on;
    rebuild();
}

void TNotation::updateFrame()
{
    switch (m_bevelOuter) {
    case TBevelCut::bvNone:
        setFrameShape(QFrame::NoFrame);
        break;
    case TBevelCut::bvLowered:
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        break;
    case TBevelCut::bvRaised:
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Raised);
        break;
    case TBevelCut::bvSpace:
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Plain);
        break;
    }
    // A Qt panel draws a single bevel; BevelInner is kept for the windows
    // that set it.
    setLineWidth(m_bevelWidth);
}

void TNotation::recomputeLineHeight()
{
    QFont f = m_font0.font;
    // Kerning off, as in layoutFont, so the row height matches the metrics the text is laid out
    // with.
    f.setKerning(false);
    const QFontMetrics fm(f, m_paintbox);
    // Kept at least 1 because relayout, visibleRange and the scroll range divide by it.
    m_lineHeight = std::max(1, fm.height() + m_zeilenabstand);
}

// --- Layout ------------------------------------------------------------------------------------

void TNotation::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    relayout();
    Q_EMIT OnResize(this);
}

void TNotation::relayout()
{
    // Recorded so ensureLayout can tell when the control was resized without a layout, for example
    // while hidden.
    m_laidOutSize = size();
    // Border and bevel are inset on each side: at width 220 with b = 2 and a 16-pixel scroll bar
    // the text box is 200 wide.
    const int b = m_borderWidth + m_bevelWidth;
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollbar);
    const int h = std::max(0, height() - 2 * b);
    const int pw = std::max(0, width() - sbw - 2 * b);
    m_paintbox->setGeometry(b, b, pw, h);
    m_scrollbar->setGeometry(b + pw, b, sbw, h);
    // A page is one row less than the visible rows, so one line stays in view: a height of 300
    // with rows of 20 gives 14.
    m_scrollbar->setPageStep(std::max(1, h / m_lineHeight - 1));
    rebuild();
}

void TNotation::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // Font and style changes alter the metrics and the scroll bar's width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
}

// --- Questions ----------------------------------------------------------------

TNotation::Entry TNotation::AddMove(const chess::TZug& zug)
{
    // One question at a time; another entry is refused while a dialog is open.
    if (m_question) return Entry::Refused;
    const chess::NotationModel::Question q = m_model.addMoveQuestion(zug);
    // Nothing to choose: the move goes in at once as a new variation, with the revision just read.
    if (q.items.empty())
        return m_model.AddMoveAnswered(zug, chess::AddMoveChoice::NewVariation, q.revision)
                   ? Entry::Done
                   : Entry::Refused;
    NewMoveDialog* dialog = NewMoveDialog::create(q.items, English(), this, dialogAnchor());
    m_question = dialog;
    m_questionRevision = q.revision;
    connect(
        dialog, &QDialog::finished, this,
        [this, dialog, zug, revision = q.revision](int r) {
            // Cleared only if no newer question has replaced this one.
            if (m_question == dialog) m_question = nullptr;
            // deleteLater, because this runs inside the dialog's own signal.
            dialog->deleteLater();
            // A rejected dialog, including one closed by dropStaleQuestion, answers Cancel.
            const chess::AddMoveChoice choice =
                r == QDialog::Accepted ? dialog->choice() : chess::AddMoveChoice::Cancel;
            bool added = false;
            guarded("AddMove", [&] { added = m_model.AddMoveAnswered(zug, choice, revision); });
            if (added) ScrollIntoView();
            // Emitted for every answer; added is false on cancel or refusal.
            Q_EMIT MoveEntered(this, added);
        },
        Qt::SingleShotConnection);
    // open does not block: the caller gets Asking, and the outcome arrives later through
    // MoveEntered.
    dialog->open();
    return Entry::Asking;
}

TNotation::Entry TNotation::Forward()
{
    if (m_question) return Entry::Refused;
    const chess::NotationModel::Question q = m_model.forwardQuestion();
    // A single continuation needs no dialog and steps forward at once.
    if (q.items.empty()) return m_model.Forward() ? Entry::Done : Entry::Refused;
    VariationDialog* dialog = VariationDialog::create(q.items, English(), this, dialogAnchor());
    m_question = dialog;
    m_questionRevision = q.revision;
    connect(
        dialog, &QDialog::finished, this,
        [this, dialog, revision = q.revision](int r) {
            if (m_question == dialog) m_question = nullptr;
            dialog->deleteLater();
            // -1 stands for no choice when the dialog was rejected.
            const int index = r == QDialog::Accepted ? dialog->chosen() : -1;
            bool moved = false;
            guarded("Forward", [&] { moved = m_model.ForwardAnswered(index, revision); });
            Q_EMIT VariationChosen(this, moved);
        },
        Qt::SingleShotConnection);
    dialog->open();
    return Entry::Asking;
}

void TNotation::dropStaleQuestion()
{
    // The game or its current move changed under an open question (a new
    // game from the server, a click): the question no longer applies. Closed
    // after the model's change is complete; the answer is then refused.
    if (!m_question || m_model.revision() == m_questionRevision) return;
    // Queued, so the reject, and with it the finished handler, runs only after the model's change
    // has returned.
    QMetaObject::invokeMethod(m_question.data(), &QDialog::reject, Qt::QueuedConnection);
}

void TNotation::textChanged()
{
    dropStaleQuestion();
    // Marked dirty even when a rebuild is queued or running: a change that comes during a rebuild
    // keeps the flag for the next ensureLayout.
    m_dirty = true;
    if (m_rebuildQueued || m_inRebuild) return;
    // The model calls this in the middle of a change; the text is read once
    // the change is complete.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            guarded("Rebuild", [this] { ensureLayout(); });
        },
        Qt::QueuedConnection);
}

void TNotation::ensureLayout()
{
    // A hidden control gets its resize event only when shown; its owner may
    // ask for the layout before that.
    if (size() != m_laidOutSize && !m_inRebuild)
        relayout();
    else if (m_dirty && !m_inRebuild)
        rebuild();
}

void TNotation::rebuild()
{
    // Guard against re-entry, since rebuild reads the model and may be asked for again while it
    // runs.
    if (m_inRebuild) return;
    m_inRebuild = true;
    m_dirty = false;
    m_text = m_model.DisplayText();
    m_headingLength = m_model.headingLength();
    m_comments = m_model.commentSpans();
    m_glyph.assign(m_text.size(), false);
    // Marks the bytes inside move nodes that are NAG glyph letters. Positions are 1-based, hence p
    // - 1, and are bounded by the text length.
    for (const chess::TBaum* n : m_model.nodesInTextOrder())
        for (int p = n->textPos;
             p < n->textPos + n->textLen && p <= static_cast<int>(m_text.size()); ++p)
            if (chess::NagOfGlyph(m_text[static_cast<std::size_t>(p - 1)]) != 0)
                m_glyph[static_cast<std::size_t>(p - 1)] = true;

    // Bold copy of the main font, used for the main line when AutoBold is on.
    m_font0Bold = m_font0;
    m_font0Bold.font.setBold(true);
    // The fonts may have changed, so cached metrics are dropped and made again on demand by
    // metrics().
    for (auto& m : m_metrics)
        m.reset();

    buildShownText();
    wrap();
    m_lineLayouts.clear();
    // One empty slot per line; lineLayout fills a slot when that line is first drawn or measured.
    m_lineLayouts.resize(m_lines.size());
    m_inRebuild = false;
    // Runs after the guard is cleared, because it reads the new line table and sets the scroll
    // position.
    updateScrollRange();
}

const NotationFont& TNotation::fontOf(FontSlot slot) const
{
    switch (slot) {
    case SlotHead:
        return m_fontHeadLine;
    case SlotMain:
        // The main line is bold only when AutoBold is on and the model marks the main line bold.
        return m_autoBold && m_model.mainLineBold() ? m_font0Bold : m_font0;
    case SlotPlain:
        return m_font0;
    case SlotVar1:
        return m_font1;
    case SlotVar2:
        return m_font2;
    case SlotComment:
    case SlotCount:
        break;
    }
    return m_fontComment;
}

TNotation::FontSlot TNotation::slotOf(FontLevel level) const
{
    switch (level) {
    case FontLevel::HeadLine:
        return SlotHead;
    case FontLevel::Main:
        return SlotMain;
    case FontLevel::Plain:
        return SlotPlain;
    case FontLevel::Variation1:
        return SlotVar1;
    case FontLevel::Variation2:
        return SlotVar2;
    }
    // Reached only for a value outside the enumeration.
    return SlotPlain;
}

int TNotation::indentOf(FontLevel level) const
{
    switch (level) {
    case FontLevel::Variation1:
        return m_indent[1];
    case FontLevel::Variation2:
        return m_indent[2];
    default:
        // Head line, main line and plain text all use the first indent.
        return m_indent[0];
    }
}

QFont TNotation::layoutFont(FontSlot slot) const
{
    // Kerning off: a move is as wide wherever it stands, so a line break or
    // a highlight does not shift the text beside it.
    QFont f = fontOf(slot).font;
    f.setKerning(false);
    return f;
}

const QFontMetricsF& TNotation::metrics(FontSlot slot) const
{
    // Made lazily and dropped at each rebuild.
    auto& m = m_metrics[slot];
    if (!m) m = std::make_unique<QFontMetricsF>(layoutFont(slot), m_paintbox);
    return *m;
}

// Byte length of the UTF-8 character at 1-based pos, taken from its lead byte: 0xE2 gives 3. The
// length is cut to the bytes left in the text and stops at the first byte that is not a
// continuation, so a stray continuation byte or a cut-off sequence counts as shorter.
int TNotation::charLength(int pos) const
{
    const int len = static_cast<int>(m_text.size());
    const auto lead = static_cast<unsigned char>(m_text[static_cast<std::size_t>(pos - 1)]);
    int n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n = std::min(n, len - pos + 1);
    // A broken sequence counts byte by byte.
    for (int k = 1; k < n; ++k)
        if (!isContinuationByte(m_text[static_cast<std::size_t>(pos - 1 + k)])) return k;
    return n;
}

bool TNotation::inComment(int pos) const
{
    // Relies on spans sorted by start: finds the last span starting at or before pos and tests pos
    // against its end, so a span at 10 of length 5 covers 10..14.
    auto it = std::upper_bound(m_comments.begin(), m_comments.end(), pos,
                               [](int p, const chess::TextSpan& s) { return p < s.pos; });
    if (it == m_comments.begin()) return false;
    --it;
    return pos < it->pos + it->len;
}

void TNotation::buildShownText()
{
    const int len = static_cast<int>(m_text.size());
    const std::vector<chess::LineStart>& given = m_model.lineStarts();
    // m_toShown is indexed by byte position 1..len + 1 (index 0 is unused); m_fromShown maps each
    // shown UTF-16 unit back to a byte position; m_charStarts lists where each character begins.
    m_toShown.assign(static_cast<std::size_t>(len) + 2, 0);
    m_fromShown.clear();
    m_charStarts.clear();
    QString& shown = m_shown;
    shown.clear();
    shown.reserve(len);
    QList<QTextLayout::FormatRange>& formats = m_formats;
    formats.clear();
    FontSlot runSlot = SlotCount;
    qsizetype runStart = 0;
    // One format per slot carrying all font properties, so each run is shaped in its slot's font
    // rather than the layout's default.
    std::array<QTextCharFormat, SlotCount> slotFormat;
    for (int k = 0; k < SlotCount; ++k)
        slotFormat[static_cast<std::size_t>(k)].setFont(layoutFont(static_cast<FontSlot>(k)),
                                                        QTextCharFormat::FontPropertiesAll);
    // Emits a format range for the run just ended; a run whose characters were all hidden adds
    // nothing.
    auto closeRun = [&] {
        if (runSlot == SlotCount || shown.size() == runStart) return;
        QTextLayout::FormatRange r;
        r.start = static_cast<int>(runStart);
        r.length = static_cast<int>(shown.size() - runStart);
        r.format = slotFormat[static_cast<std::size_t>(runSlot)];
        formats.push_back(r);
    };
    std::size_t next = 0;
    FontLevel font = given.empty() ? FontLevel::Main : given.front().font;
    for (int p = 1; p <= len;) {
        // Line starts are in order: the font of the last start at or before p applies.
        while (next < given.size() && given[next].pos <= p)
            font = given[next++].font;
        const int n = charLength(p);
        const bool comment = inComment(p);
        const FontSlot slot = comment ? SlotComment : slotOf(font);
        if (slot != runSlot) {
            closeRun();
            runSlot = slot;
            runStart = shown.size();
        }
        m_charStarts.push_back(p);
        // Every byte of a character maps to the shown index where it begins; a hidden byte maps to
        // where the next shown character will go.
        for (int k = 0; k < n; ++k)
            m_toShown[static_cast<std::size_t>(p + k)] = static_cast<int>(shown.size());
        const char c = m_text[static_cast<std::size_t>(p - 1)];
        QString piece;
        if (c == '\n' || c == '\r' || (comment && (c == '{' || c == '}'))) {
            // not drawn: line feeds, and the braces of a comment
        } else if (!comment && m_glyphsAsSymbols && m_glyph[static_cast<std::size_t>(p - 1)]) {
            // A glyph letter outside a comment becomes its sign, checked for coverage against the
            // slot's metrics.
            piece = symbolOfGlyph(c, metrics(slot));
        } else {
            piece = QString::fromUtf8(m_text.data() + p - 1, n);
        }
        // Each shown unit points back to the character's first byte: a three-byte character gives
        // one unit, and a two-sign symbol gives two units that both point to p.
        for (qsizetype i = 0; i < piece.size(); ++i)
            m_fromShown.push_back(p);
        shown += piece;
        p += n;
    }
    closeRun();
    // End sentinels: byte position len + 1 maps to the shown length and back, so half-open ranges
    // ending at the text end work.
    m_toShown[static_cast<std::size_t>(len) + 1] = static_cast<int>(shown.size());
    m_fromShown.push_back(len + 1);
}

std::unique_ptr<QTextLayout> TNotation::layoutOf(int from, int to) const
{
    // Byte range [from, to) converted to shown indices; the layout holds only that slice.
    const int a = m_toShown[static_cast<std::size_t>(from)];
    const int b = m_toShown[static_cast<std::size_t>(to)];
    auto layout =
        std::make_unique<QTextLayout>(m_shown.mid(a, b - a), layoutFont(SlotPlain), m_paintbox);
    QList<QTextLayout::FormatRange> formats;
    // Finds the first run ending after a (runs were made in order and do not overlap), then clips
    // each run to [a, b) and shifts it to start at 0.
    auto it = std::lower_bound(
        m_formats.begin(), m_formats.end(), a,
        [](const QTextLayout::FormatRange& r, int pos) { return r.start + r.length <= pos; });
    for (; it != m_formats.end() && it->start < b; ++it) {
        QTextLayout::FormatRange r = *it;
        const int start = std::max(r.start, a);
        r.length = std::min(r.start + r.length, b) - start;
        r.start = start - a;
        formats.push_back(r);
    }
    layout->setFormats(formats);
    // Keeps the shaped glyphs after endLayout: every measurement would shape
    // the text again otherwise.
    layout->setCacheEnabled(true);
    QTextOption option;
    // No wrapping and a huge width give a single line for the whole slice; the breaking is done by
    // wrap.
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout->endLayout();
    return layout;
}

const QTextLayout& TNotation::lineLayout(int index) const
{
    auto& layout = m_lineLayouts[static_cast<std::size_t>(index)];
    // Built on first use for the line's range [pos, lineEnd).
    if (!layout) layout = layoutOf(m_lines[static_cast<std::size_t>(index)].pos, lineEnd(index));
    return *layout;
}

qreal TNotation::lineX(int index, int pos) const
{
    const QTextLayout& layout = lineLayout(index);
    if (layout.lineCount() == 0) return 0;
    const int start =
        m_toShown[static_cast<std::size_t>(m_lines[static_cast<std::size_t>(index)].pos)];
    // Clamped to 1..len + 1 so the table index is valid; x is measured from the line's first shown
    // character.
    pos = std::clamp(pos, 1, static_cast<int>(m_text.size()) + 1);
    return layout.lineAt(0).cursorToX(m_toShown[static_cast<std::size_t>(pos)] - start);
}

qreal TNotation::probeX(const Probe& probe, int pos) const
{
    return probe.layout->lineAt(0).cursorToX(m_toShown[static_cast<std::size_t>(pos)] -
                                             m_toShown[static_cast<std::size_t>(probe.origin)]);
}

// Returns the first character start in [from, to) whose right edge, measured from origin, reaches
// width, or to when everything fits. A probe that already covers origin..to is reused; otherwise
// layouts of growing slices are built.
int TNotation::firstReaching(int from, int to, int origin, qreal width, int window,
                             Probe& probe) const
{
    const auto begin = std::lower_bound(m_charStarts.begin(), m_charStarts.end(), from);
    const auto all = std::lower_bound(begin, m_charStarts.end(), to);
    const int len = static_cast<int>(m_text.size());
    auto search = [&](std::vector<int>::const_iterator end) {
        const qreal x0 = probeX(probe, origin);
        // The text runs left to right, so the right edges grow along it.
        return std::partition_point(begin, end, [&](const int& p) {
            const auto i = static_cast<std::size_t>(&p - m_charStarts.data());
            const int after = i + 1 < m_charStarts.size() ? m_charStarts[i + 1] : len + 1;
            return probeX(probe, after) - x0 < width;
        });
    };
    if (probe.layout && probe.layout->lineCount() > 0 && probe.origin <= origin &&
        to <= probe.end) {
        const auto hit = search(all);
        return hit == all ? to : *hit;
    }
    // Measured on a layout of the text from origin, only as far as needed.
    for (window = std::max(window, 16);; window *= 2) {
        const auto end = std::lower_bound(begin, all, origin + window);
        probe.origin = origin;
        probe.end = end == all ? to : *end;
        probe.layout = layoutOf(origin, probe.end);
        // A slice that cannot be laid out counts as fitting.
        if (probe.layout->lineCount() == 0) return to;
        const auto hit = search(end);
        if (hit != end) return *hit;
        if (end == all) return to;
    }
}

void TNotation::wrap()
{
    const std::vector<chess::LineStart>& given = m_model.lineStarts();
    m_lines.clear();
    m_lines.reserve(given.size());
    const int len = static_cast<int>(m_text.size());
    const int boxWidth = m_paintbox->width();
    std::size_t next = 0;
    FontLevel font = given.empty() ? FontLevel::Main : given.front().font;

    // A first line at position 1 is added when the model's list does not start there.
    if (given.empty() || given.front().pos != 1) m_lines.push_back({1, font});
    int p = 1;
    while (p <= len) {
        // A given line starts here: its font and indent hold up to the next.
        while (next < given.size() && given[next].pos == p) {
            font = given[next].font;
            if (!m_lines.empty() && m_lines.back().pos == p)
                m_lines.back().font = font;
            else
                m_lines.push_back({p, font});
            ++next;
        }
        // The hard line ends where the next given line starts, or one past the text.
        const int hardEnd = next < given.size() ? std::min(given[next].pos, len + 1) : len + 1;
        int lineStart = p;
        int from = p;
        // A hard line is laid out once and every line broken from it measured
        // on that layout; only a huge one (a long comment without blanks) is
        // measured piece by piece.
        Probe probe;
        // Hard lines of up to 4096 bytes get one shared layout; longer ones are measured through
        // growing slices.
        if (hardEnd - p <= 4096) {
            probe.origin = p;
            probe.end = hardEnd;
            probe.layout = layoutOf(p, hardEnd);
        }
        for (;;) {
            // Room left after the indent of the line's font.
            const qreal avail = boxWidth - indentOf(font);
            // About a line and a bit of text, measured in one go.
            const int window =
                static_cast<int>(
                    avail / std::max<qreal>(1, metrics(slotOf(font)).averageCharWidth()) * 1.3) +
                16;
            // The search begins one character past the line start, so every view line holds at
            // least one character.
            int over = firstReaching(from, hardEnd, lineStart, avail, window, probe);
            // Line feeds do not count as overflowing and are stepped over.
            while (over < hardEnd && m_text[static_cast<std::size_t>(over - 1)] == '\n')
                over += charLength(over);
            if (over >= hardEnd) break;
            // Break before the word that overflows.
            int wordStart = lineStart;
            // Looks back from the overflow for the last blank after the line start; with none the
            // word starts at the line start.
            for (int q = over - 1; q > lineStart; --q)
                if (m_text[static_cast<std::size_t>(q - 1)] == ' ') {
                    wordStart = q + 1;
                    break;
                }
            int wordEnd = wordStart;
            // The word runs to the next blank, line feed, hard end or the end of the text.
            while (wordEnd <= len && wordEnd != hardEnd) {
                const char c = m_text[static_cast<std::size_t>(wordEnd - 1)];
                if (c == ' ' || c == '\n') break;
                wordEnd += charLength(wordEnd);
            }
            int brk = wordStart;
            bool wide = false;
            // Only when the overflow lies past position 5 is the word tested for being wider than
            // the view; it is measured on the current probe when covered, else with its own probe.
            if (over > 5) {
                if (probe.origin <= wordStart && wordEnd <= probe.end) {
                    wide = probeX(probe, wordEnd) - probeX(probe, wordStart) >= avail;
                } else {
                    Probe word;
                    wide = firstReaching(wordStart, wordEnd, wordStart, avail, window, word) !=
                           wordEnd;
                }
            }
            if (wide) {
                // A word wider than the view is cut two characters before
                // the one that overflows.
                brk = over;
                for (int k = 0; k < 2 && brk > 1; ++k) {
                    --brk;
                    // Steps back over continuation bytes, so the cut lands on the start of a
                    // character.
                    while (brk > 1 && isContinuationByte(m_text[static_cast<std::size_t>(brk - 1)]))
                        --brk;
                }
            }
            // For example, a word starting at the line start that is not wider than the view gives
            // brk = lineStart; this hard line and all later ones then stay as single view lines.
            if (brk <= lineStart) {
                // No progress possible: the rest keeps the given lines only.
                for (; next < given.size(); ++next)
                    m_lines.push_back({given[next].pos, given[next].font});
                return;
            }
            m_lines.push_back({brk, font});
            lineStart = brk;
            // The next overflow search starts one character past the new break.
            from = brk + charLength(brk);
        }
        p = hardEnd;
    }
    // Given starts the loop did not reach, those beyond the text's end, are added unless one
    // starts where the last line does.
    for (; next < given.size(); ++next)
        if (m_lines.empty() || m_lines.back().pos != given[next].pos)
            m_lines.push_back({given[next].pos, given[next].font});
}

int TNotation::lineEnd(int index) const
{
    const std::size_t i = static_cast<std::size_t>(index);
    // The last line ends one past the text.
    return i + 1 < m_lines.size() ? m_lines[i + 1].pos : static_cast<int>(m_text.size()) + 1;
}

const std::vector<TNotation::Line>& TNotation::lineTable()
{
    ensureLayout();
    return m_lines;
}

int TNotation::lineIndexOf(int pos)
{
    ensureLayout();
    // The last line starting at or before pos; -1 when pos lies before the first line.
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), pos,
                               [](int p, const Line& l) { return p < l.pos; });
    if (it == m_lines.begin()) return -1;
    return static_cast<int>(it - m_lines.begin()) - 1;
}

// Rows are 1-based: first = scroll + 1 and last = rows + scroll. If last passes count + 1 both
// shift back: 10 lines, 8 rows and scroll 5 give 6..13, shifted by 2 to 4..11. last can be one
// past the table, so callers also bound by count.
void TNotation::visibleRange(int scrollPos, int& first, int& last)
{
    const int count = static_cast<int>(m_lines.size());
    first = scrollPos + 1;
    last = m_paintbox->height() / m_lineHeight + scrollPos;
    if (count + 1 < last) {
        const int d = last - (count + 1);
        first = std::max(1, first - d);
        last -= d;
    }
}

int TNotation::firstVisibleLine()
{
    ensureLayout();
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    return first;
}

int TNotation::lastVisibleLine()
{
    ensureLayout();
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    return last;
}

void TNotation::updateScrollRange()
{
    const int rows = m_paintbox->height() / m_lineHeight;
    // Maximum scroll is lines minus visible rows, and 0 when everything fits.
    const int max = static_cast<int>(m_lines.size()) - rows;
    m_scrollbar->setMaximum(max < 1 ? 0 : max);
    const int s = scrollTarget();
    if (s >= 0) m_scrollbar->setValue(s);
    // Only the highlight's geometry is updated here; the paint draws it.
    updateHighlight(nullptr);
    m_paintbox->update();
}

int TNotation::scrollTarget()
{
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    const chess::TBaum* cur = m_model.currentMove();
    // Without a current move the view goes to the top, unless it is already there; -1 means leave
    // the scroll as it is.
    if (!cur) return first == 1 ? -1 : 0;
    const int index = lineIndexOf(cur->textPos) + 1; // 1-based as the visible range
    if (index <= 0) return -1;
    const int half = (last - first) / 2;
    if (index > last) return index - half;
    if (index < first) return std::max(0, index - half);
    return -1;
}

void TNotation::ScrollIntoView()
{
    // A pending layout rebuilds first, and the rebuild's updateScrollRange does the scrolling.
    if ((m_dirty || size() != m_laidOutSize) && !m_inRebuild) {
        ensureLayout(); // scrolls as part of the rebuild
        return;
    }
    const int s = scrollTarget();
    if (s >= 0) m_scrollbar->setValue(s);
    updateHighlight(nullptr);
    m_paintbox->update();
}

// --- Segments and text ------------------------------------------------------------------------

std::vector<TNotation::Segment> TNotation::segments(int start, int length) const
{
    // Splits [start, start + length) into plain and comment pieces, each entry marking where a
    // piece starts, with a final end entry. For start 10, length 20 and a comment at 15 of length
    // 5 the result is 10 plain, 15 comment, 20 plain, 30.
    std::vector<Segment> out{{start, false}};
    const int end = start + length;
    for (const chess::TextSpan& c : m_comments) {
        const int cEnd = c.pos + c.len;
        if (c.pos >= end) break;
        if (cEnd <= start) continue;
        if (c.pos <= start) {
            // A comment already running at start marks the first piece as comment.
            out.front().comment = true;
        } else {
            out.push_back({c.pos, true});
        }
        if (cEnd >= end) break;
        out.push_back({cEnd, false});
    }
    out.push_back({end, false});
    return out;
}

// --- Painting ------------------------------------------------------------------------------------

// A failure ends the paint where it got to (see guarded()); the next paint
// starts over.
void TNotation::paintNotation(QPainter& painter)
{
    // The background is filled in full because the box paints opaque.
    ensureLayout();
    painter.fillRect(m_paintbox->rect(), m_color);
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    const int count = static_cast<int>(m_lines.size());
    // Rows past the table are skipped, since visibleRange may reach count + 1.
    for (int i = first; i <= last && i <= count; ++i)
        drawLine(painter, i - 1, i - first);
    // The highlight is reset and drawn again over the fresh text.
    m_highlight.node = nullptr;
    updateHighlight(&painter);
}

void TNotation::drawRange(QPainter& painter, int from, int to, FontSlot slot, int index, int row,
                          const QColor* colour) const
{
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    const int start = m_toShown[static_cast<std::size_t>(line.pos)];
    // Offsets within the line's layout; an empty range or an empty layout draws nothing.
    const int a = m_toShown[static_cast<std::size_t>(from)] - start;
    const int b = m_toShown[static_cast<std::size_t>(to)] - start;
    const QTextLayout& layout = lineLayout(index);
    if (a >= b || layout.lineCount() == 0) return;
    const QTextLine laid = layout.lineAt(0);
    const QFontMetricsF& lineMetrics = metrics(slotOf(line.font));
    const QFontMetricsF& fm = metrics(slot);
    // Each line is a row of its own: its text sits on the row's base line,
    // a comment lowered so that it is centred on the line.
    qreal top = static_cast<qreal>(row) * m_lineHeight;
    // A comment is lowered to the middle of the row: a line font 20 high and a comment 14 high
    // move it down 3.
    if (slot == SlotComment) top += std::floor((lineMetrics.height() - fm.height()) / 2);
    // Moves the laid-out line so its baseline sits at the row top plus this slot's ascent, shifted
    // right by the line's indent.
    const QPointF offset(indentOf(line.font), top + fm.ascent() - (laid.y() + laid.ascent()));
    painter.setPen(colour ? *colour : fontOf(slot).color);
    // Drawing only the glyph runs of the range keeps the fonts of the format runs.
    for (const QGlyphRun& run : laid.glyphRuns(a, b - a))
        painter.drawGlyphRun(offset, run);
}

void TNotation::drawLine(QPainter& painter, int index, int row)
{
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    const FontSlot lineSlot = slotOf(line.font);
    const int start = line.pos;
    const int end = lineEnd(index);
    const std::vector<Segment> segs = segments(start, end - start);
    for (std::size_t k = 0; k + 1 < segs.size(); ++k)
        drawRange(painter, segs[k].pos, segs[k + 1].pos, segs[k].comment ? SlotComment : lineSlot,
                  index, row, nullptr);
}

QRect TNotation::moveRect(const chess::TBaum* node)
{
    ensureLayout();
    if (!node || node->textPos <= 0) return {};
    const int index = lineIndexOf(node->textPos);
    if (index < 0) return {};
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    const int row = index + 1 - first;
    // A move on a line outside the visible rows has no rectangle.
    if (row < 0 || row > last - first) return {};
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    const qreal x = lineX(index, node->textPos);
    const qreal w = lineX(index, node->textPos + node->textLen) - x;
    return QRectF(indentOf(line.font) + x, static_cast<qreal>(row) * m_lineHeight, w, m_lineHeight)
        .toAlignedRect();
}

void TNotation::updateHighlight(QPainter* painter)
{
    const chess::TBaum* cur = m_model.currentMove();
    m_highlight.node = cur;
    m_highlight.rect = QRect();
    // Without a current move the highlight stays empty.
    if (!cur) return;
    const int index = lineIndexOf(cur->textPos);
    if (index < 0) return;
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    m_highlight.font = line.font;
    const QRect r = moveRect(cur);
    if (r.isNull()) return;
    m_highlight.rect = r;
    // Without a painter only the rectangle is stored.
    if (!painter) return;
    const qreal x = lineX(index, cur->textPos);
    const qreal w = lineX(index, cur->textPos + cur->textLen) - x;
    // The current move is shown as white text on a black bar, over the text already drawn.
    painter->fillRect(QRectF(indentOf(line.font) + x, r.top(), w, m_lineHeight), Qt::black);
    const QColor white(Qt::white);
    drawRange(*painter, cur->textPos, cur->textPos + cur->textLen, slotOf(line.font), index,
              r.top() / m_lineHeight, &white);
}

// --- Clicks
// ----------------------------------------------------------------------------------------

int TNotation::positionAt(QPoint pt)
{
    ensureLayout();
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    // Points above the box or below the last visible row give 0.
    if (pt.y() < 0 || (last - first + 1) * m_lineHeight < pt.y()) return 0;
    const int index = pt.y() / m_lineHeight + first - 1;
    if (index < 0 || index >= static_cast<int>(m_lines.size())) return 0;
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    const int end = lineEnd(index);
    const qreal x = pt.x() - indentOf(line.font);
    const QTextLayout& layout = lineLayout(index);
    if (x < lineX(index, end) && layout.lineCount() > 0) {
        // xToCursor gives the shown index within the line; adding the line's start makes it
        // global, and m_fromShown turns it back into a byte position kept inside the line.
        const int shown = layout.lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter) +
                          m_toShown[static_cast<std::size_t>(line.pos)];
        const int p = m_fromShown[static_cast<std::size_t>(
            std::clamp(shown, 0, static_cast<int>(m_fromShown.size()) - 1))];
        return std::clamp(p, line.pos, end - 1);
    }
    // Right of the text: the line's last character, not the next line's
    // first move.
    int p = end - 1;
    // Steps back over trailing blanks, line feeds and continuation bytes.
    while (p > line.pos && (m_text[static_cast<std::size_t>(p - 1)] == ' ' ||
                            m_text[static_cast<std::size_t>(p - 1)] == '\n' ||
                            isContinuationByte(m_text[static_cast<std::size_t>(p - 1)])))
        --p;
    return p >= line.pos ? p : 0;
}

bool TNotation::SelectMoveAt(int position)
{
    ensureLayout();
    // The model decides whether the position falls on a move.
    if (!m_model.SelectMoveAt(position)) return false;
    updateHighlight(nullptr);
    m_paintbox->update();
    return true;
}

void TNotation::fireMoveChange()
{
    Q_EMIT OnMoveChange(this, m_model.currentZug(), m_model.currentBoard(), false);
}

void TNotation::NotatMouseDown(QPoint p)
{
    // Clicks are ignored while the text box is disabled.
    if (!m_paintbox->isEnabled()) return;
    ensureLayout();
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    // Clicks below the last visible row do nothing.
    if ((last - first + 1) * m_lineHeight < p.y()) return;
    const int index = p.y() / m_lineHeight + first - 1;
    if (index < 0 || index >= static_cast<int>(m_lines.size())) return;
    const int position = positionAt(p);
    // A click on a move selects it and reports it with next false; a click elsewhere with
    // Ueberschrift on clears the current move.
    if (position > 0 && SelectMoveAt(position)) {
        fireMoveChange();
    } else if (Ueberschrift()) {
        m_model.setCurrentMove(nullptr); // fires OnMoveChange through the model
    }
    // Focus goes to the scroll bar, the focus proxy, so the arrow keys work after a click.
    m_scrollbar->setFocus(Qt::MouseFocusReason);
}

void TNotation::modelMoveChanged(const chess::TZug& zug, const chess::TSchachbrett& board,
                                 bool next)
{
    // A move change from the model drops a question that no longer applies, scrolls the move into
    // view and passes next on.
    dropStaleQuestion();
    ScrollIntoView();
    Q_EMIT OnMoveChange(this, zug, board, next);
}

// --- Keys
// --------------------------------------------------------------------------------------------

void TNotation::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event)) QFrame::keyPressEvent(event);
}

bool TNotation::handleKey(QKeyEvent* event)
{
    // Navigation keys are always consumed, even when the control is disabled and NotatKeyDown then
    // does nothing.
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        guarded("KeyDown", [&] { NotatKeyDown(event->key()); });
        event->accept();
        return true;
    default:
        return false;
    }
}

void TNotation::NotatKeyDown(int key)
{
    if (!isEnabled()) return;
    switch (key) {
    case Qt::Key_PageUp:
        // Page keys go to the branch points, Home and End to the game's ends, Left and Right step,
        // and Up and Down change line.
        BackToBranch();
        break;
    case Qt::Key_PageDown:
        ForwardToBranch();
        break;
    case Qt::Key_End:
        Last();
        break;
    case Qt::Key_Home:
        First();
        break;
    case Qt::Key_Left:
        Back();
        break;
    case Qt::Key_Right:
        Forward();
        break;
    case Qt::Key_Up:
        lineUpDown(false);
        break;
    case Qt::Key_Down:
        lineUpDown(true);
        break;
    default:
        break;
    }
}

bool TNotation::selectAndReport(int position)
{
    if (!SelectMoveAt(position)) return false;
    ScrollIntoView();
    fireMoveChange();
    return true;
}

// Aims at the move on the line above or below, at the same offset as the middle of the current
// move. With the current line at 100, a move at 112 of length 4 and the target line at 60, it aims
// at byte 74.
void TNotation::lineUpDown(bool down)
{
    ensureLayout();
    const chess::TBaum* cur = m_model.currentMove();
    if (!cur) return;
    const int count = static_cast<int>(m_lines.size());
    const int len = static_cast<int>(m_text.size());
    const int ci = lineIndexOf(cur->textPos);
    if (ci < 0) return;
    const int ti = down ? ci + 1 : ci - 1;
    // Down never moves onto the last line of the table.
    if (ti < 0 || ti >= count || (down && ti == count - 1)) return;
    const int curStart = m_lines[static_cast<std::size_t>(ci)].pos;
    const int targetStart = m_lines[static_cast<std::size_t>(ti)].pos;
    int t = targetStart + cur->textPos + cur->textLen / 2 - curStart;
    if (!down) {
        // Going up, an aim that falls at or past the current line is put 3 bytes before it, near
        // the end of the line above.
        if (t >= curStart) t = curStart - 3;
    } else {
        const int after = lineEnd(ti);
        // Going down, a target line shorter than the offset puts the aim 3 bytes before its end.
        if (targetStart + cur->textPos - curStart >= after) t = after - 3;
    }
    if (t > len) t = len - 3;
    t = std::max(1, t);
    while (t > 1 && m_text[static_cast<std::size_t>(t - 1)] == ' ')
        --t;
    // Tried first: a move right at the aimed position.
    if (selectAndReport(t)) return;

    // The end of a move: a rank digit after a file letter, as in e4, or an O after a hyphen, as in
    // castling.
    auto looksLikeMoveEnd = [&](int q) {
        if (q < 2 || q > len) return false;
        const char c = m_text[static_cast<std::size_t>(q - 1)];
        const char before = m_text[static_cast<std::size_t>(q - 2)];
        return (c >= '1' && c <= '8' && before >= 'a' && before <= 'h') ||
               ((c == 'O' || c == 'o') && before == '-');
    };
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    if (!down) {
        // Going up, looks back as far as the first visible line's start; finding nothing, it
        // scrolls up one line.
        const int limit = m_lines[static_cast<std::size_t>(std::max(0, first - 1))].pos;
        for (int q = t; q >= limit; --q)
            if (looksLikeMoveEnd(q) && selectAndReport(q)) return;
        m_scrollbar->setValue(m_scrollbar->value() - 1);
    } else {
        // Going down, looks ahead as far as the last visible line's start; finding nothing, it
        // scrolls down one line.
        const int limit = last - 1 < count ? m_lines[static_cast<std::size_t>(last - 1)].pos : len;
        for (int q = t; q <= limit; ++q)
            if (looksLikeMoveEnd(q) && selectAndReport(q)) return;
        m_scrollbar->setValue(m_scrollbar->value() + 1);
    }
}

} // namespace qv::widgets
