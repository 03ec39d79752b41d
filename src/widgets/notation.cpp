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
#include <QWheelEvent>

#include <algorithm>
#include <exception>

namespace qv::widgets {

using chess::FontLevel;

namespace {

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
    event->accept();
}

void TNotatPaintbox::wheelEvent(QWheelEvent* event)
{
    QApplication::sendEvent(m_owner->scrollBar(), event);
}

TNotatScrollbar::TNotatScrollbar(TNotation* owner) : QScrollBar(Qt::Vertical, owner), m_owner(owner)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TNotatScrollbar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        guarded("KeyDown", [&] { m_owner->NotatKeyDown(event->key()); });
        event->accept();
        return;
    default:
        QScrollBar::keyPressEvent(event);
    }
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
    connect(m_scrollbar, &QScrollBar::valueChanged, m_paintbox, qOverload<>(&QWidget::update));
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_scrollbar);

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
    f.setKerning(false);
    const QFontMetrics fm(f, m_paintbox);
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
    m_laidOutSize = size();
    const int b = m_borderWidth + m_bevelWidth;
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollbar);
    const int h = std::max(0, height() - 2 * b);
    const int pw = std::max(0, width() - sbw - 2 * b);
    m_paintbox->setGeometry(b, b, pw, h);
    m_scrollbar->setGeometry(b + pw, b, sbw, h);
    m_scrollbar->setPageStep(std::max(1, h / m_lineHeight - 1));
    rebuild();
}

void TNotation::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) relayout();
}

// --- Questions ----------------------------------------------------------------

TNotation::Entry TNotation::AddMove(const chess::TZug& zug)
{
    if (m_question) return Entry::Refused;
    const chess::NotationModel::Question q = m_model.addMoveQuestion(zug);
    if (q.items.empty())
        return m_model.AddMoveAnswered(zug, chess::AddMoveChoice::NewVariation, q.revision)
                   ? Entry::Done
                   : Entry::Refused;
    NewMoveDialog* dialog = NewMoveDialog::create(q.items, English(), this, dialogAnchor());
    m_question = dialog;
    m_questionRevision = q.revision;
    connect(dialog, &QDialog::finished, this, [this, dialog, zug, revision = q.revision](int r) {
        if (m_question == dialog) m_question = nullptr;
        dialog->deleteLater();
        const chess::AddMoveChoice choice =
            r == QDialog::Accepted ? dialog->choice() : chess::AddMoveChoice::Cancel;
        bool added = false;
        guarded("AddMove", [&] { added = m_model.AddMoveAnswered(zug, choice, revision); });
        if (added) ScrollIntoView();
        Q_EMIT MoveEntered(this, added);
    }, Qt::SingleShotConnection);
    dialog->open();
    return Entry::Asking;
}

TNotation::Entry TNotation::Forward()
{
    if (m_question) return Entry::Refused;
    const chess::NotationModel::Question q = m_model.forwardQuestion();
    if (q.items.empty()) return m_model.Forward() ? Entry::Done : Entry::Refused;
    VariationDialog* dialog = VariationDialog::create(q.items, English(), this, dialogAnchor());
    m_question = dialog;
    m_questionRevision = q.revision;
    connect(dialog, &QDialog::finished, this, [this, dialog, revision = q.revision](int r) {
        if (m_question == dialog) m_question = nullptr;
        dialog->deleteLater();
        const int index = r == QDialog::Accepted ? dialog->chosen() : -1;
        bool moved = false;
        guarded("Forward", [&] { moved = m_model.ForwardAnswered(index, revision); });
        Q_EMIT VariationChosen(this, moved);
    }, Qt::SingleShotConnection);
    dialog->open();
    return Entry::Asking;
}

void TNotation::dropStaleQuestion()
{
    // The game or its current move changed under an open question (a new
    // game from the server, a click): the question no longer applies. Closed
    // after the model's change is complete; the answer is then refused.
    if (!m_question || m_model.revision() == m_questionRevision) return;
    QMetaObject::invokeMethod(m_question.data(), &QDialog::reject, Qt::QueuedConnection);
}

void TNotation::textChanged()
{
    dropStaleQuestion();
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
    if (m_inRebuild) return;
    m_inRebuild = true;
    m_dirty = false;
    m_text = m_model.DisplayText();
    m_headingLength = m_model.headingLength();
    m_comments = m_model.commentSpans();
    m_glyph.assign(m_text.size(), false);
    for (const chess::TBaum* n : m_model.nodesInTextOrder())
        for (int p = n->textPos;
             p < n->textPos + n->textLen && p <= static_cast<int>(m_text.size()); ++p)
            if (chess::NagOfGlyph(m_text[static_cast<std::size_t>(p - 1)]) != 0)
                m_glyph[static_cast<std::size_t>(p - 1)] = true;

    m_font0Bold = m_font0;
    m_font0Bold.font.setBold(true);
    for (auto& m : m_metrics)
        m.reset();
    for (auto& w : m_widths)
        w.clear();

    wrap();
    m_inRebuild = false;
    updateScrollRange();
}

const NotationFont& TNotation::fontOf(FontSlot slot) const
{
    switch (slot) {
    case SlotHead:
        return m_fontHeadLine;
    case SlotMain:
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
        return m_indent[0];
    }
}

const QFontMetricsF& TNotation::metrics(FontSlot slot) const
{
    auto& m = m_metrics[slot];
    if (!m) {
        // Kerning off: a line is measured character by character, and must
        // be drawn just as wide.
        QFont f = fontOf(slot).font;
        f.setKerning(false);
        m = std::make_unique<QFontMetricsF>(f, m_paintbox);
    }
    return *m;
}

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
    auto it = std::upper_bound(m_comments.begin(), m_comments.end(), pos,
                               [](int p, const chess::TextSpan& s) { return p < s.pos; });
    if (it == m_comments.begin()) return false;
    --it;
    return pos < it->pos + it->len;
}

qreal TNotation::charWidth(int pos, FontSlot slot) const
{
    const char c = m_text[static_cast<std::size_t>(pos - 1)];
    if (c == '\n' || c == '\r' || ((c == '{' || c == '}') && inComment(pos))) return 0;
    const bool glyph = m_glyphsAsSymbols && m_glyph[static_cast<std::size_t>(pos - 1)];
    std::uint32_t key;
    QString shown;
    if (glyph) {
        key = 0x80000000u | static_cast<unsigned char>(c);
        shown = symbolOfGlyph(c, metrics(slot));
    } else {
        shown = QString::fromUtf8(m_text.data() + pos - 1, charLength(pos));
        key = shown.isEmpty() ? 0 : shown.toUcs4().value(0);
    }
    auto& cache = m_widths[slot];
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const qreal w = metrics(slot).horizontalAdvance(shown);
    cache.insert(key, w);
    return w;
}

qreal TNotation::textWidth(int from, int to, FontSlot lineSlot) const
{
    qreal w = 0;
    for (int p = from; p < to; p += charLength(p))
        w += charWidth(p, inComment(p) ? SlotComment : lineSlot);
    return w;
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
    int lineStart = 1;
    qreal running = 0;
    auto slot = [&](int p) { return inComment(p) ? SlotComment : slotOf(font); };

    if (given.empty() || given.front().pos != 1) m_lines.push_back({1, font});
    int p = 1;
    while (p <= len) {
        if (next < given.size() && given[next].pos == p) {
            font = given[next].font;
            if (!m_lines.empty() && m_lines.back().pos == p)
                m_lines.back().font = font;
            else
                m_lines.push_back({p, font});
            ++next;
            lineStart = p;
            running = charWidth(p, slot(p));
        } else {
            running += charWidth(p, slot(p));
        }
        const int avail = boxWidth - indentOf(font);
        if (running >= avail && m_text[static_cast<std::size_t>(p - 1)] != '\n') {
            // Break before the word that overflows.
            int wordStart = lineStart;
            for (int q = p - 1; q > lineStart; --q)
                if (m_text[static_cast<std::size_t>(q - 1)] == ' ') {
                    wordStart = q + 1;
                    break;
                }
            // Whether the whole word (up to the next blank) fits at all;
            // measured only as far as needed, so a huge blank-free comment
            // costs a line's width per break, not its whole length.
            int brk = wordStart;
            qreal wordWidth = 0;
            for (int q = wordStart; q <= len && wordWidth < avail; q += charLength(q)) {
                const char c = m_text[static_cast<std::size_t>(q - 1)];
                if (c == ' ' || c == '\n' || (next < given.size() && given[next].pos == q)) break;
                wordWidth += charWidth(q, slot(q));
            }
            if (wordWidth >= avail && p > 5) {
                // A word wider than the view is cut two characters before
                // the one that overflows.
                brk = p;
                for (int k = 0; k < 2 && brk > 1; ++k) {
                    --brk;
                    while (brk > 1 && isContinuationByte(m_text[static_cast<std::size_t>(brk - 1)]))
                        --brk;
                }
            }
            if (brk <= lineStart) {
                // No progress possible: the rest keeps the given lines only.
                for (; next < given.size(); ++next)
                    m_lines.push_back({given[next].pos, given[next].font});
                return;
            }
            m_lines.push_back({brk, font});
            lineStart = brk;
            running = charWidth(brk, slot(brk));
            p = brk + charLength(brk);
            continue;
        }
        p += charLength(p);
    }
    for (; next < given.size(); ++next)
        if (m_lines.empty() || m_lines.back().pos != given[next].pos)
            m_lines.push_back({given[next].pos, given[next].font});
}

int TNotation::lineEnd(int index) const
{
    const std::size_t i = static_cast<std::size_t>(index);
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
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), pos,
                               [](int p, const Line& l) { return p < l.pos; });
    if (it == m_lines.begin()) return -1;
    return static_cast<int>(it - m_lines.begin()) - 1;
}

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
    const int max = static_cast<int>(m_lines.size()) - rows;
    m_scrollbar->setMaximum(max < 1 ? 0 : max);
    const int s = scrollTarget();
    if (s >= 0) m_scrollbar->setValue(s);
    updateHighlight(nullptr);
    m_paintbox->update();
}

int TNotation::scrollTarget()
{
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    const chess::TBaum* cur = m_model.currentMove();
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
    std::vector<Segment> out{{start, false}};
    const int end = start + length;
    for (const chess::TextSpan& c : m_comments) {
        const int cEnd = c.pos + c.len;
        if (c.pos >= end) break;
        if (cEnd <= start) continue;
        if (c.pos <= start) {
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

QString TNotation::shownText(int from, int to, FontSlot slot) const
{
    const bool comment = slot == SlotComment;
    QString out;
    std::string run;
    auto flush = [&] {
        out += QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size()));
        run.clear();
    };
    for (int p = from; p < to; ++p) {
        const char c = m_text[static_cast<std::size_t>(p - 1)];
        if (c == '\n' || c == '\r' || (comment && (c == '{' || c == '}'))) continue;
        if (!comment && m_glyphsAsSymbols && m_glyph[static_cast<std::size_t>(p - 1)]) {
            flush();
            out += symbolOfGlyph(c, metrics(slot));
            continue;
        }
        run += c;
    }
    flush();
    return out;
}

// --- Painting ------------------------------------------------------------------------------------

// A failure ends the paint where it got to (see guarded()); the next paint
// starts over.
void TNotation::paintNotation(QPainter& painter)
{
    ensureLayout();
    painter.fillRect(m_paintbox->rect(), m_color);
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    const int count = static_cast<int>(m_lines.size());
    for (int i = first; i <= last && i <= count; ++i)
        drawLine(painter, i - 1, i - first);
    m_highlight.node = nullptr;
    updateHighlight(&painter);
}

void TNotation::drawLine(QPainter& painter, int index, int row)
{
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    const FontSlot lineSlot = slotOf(line.font);
    const int start = line.pos;
    const int end = lineEnd(index);
    const qreal y = static_cast<qreal>(row) * m_lineHeight;
    const QFontMetricsF& lineMetrics = metrics(lineSlot);
    qreal x = indentOf(line.font);
    const std::vector<Segment> segs = segments(start, end - start);
    for (std::size_t k = 0; k + 1 < segs.size(); ++k) {
        const int from = segs[k].pos;
        const int to = segs[k + 1].pos;
        if (from >= to) continue;
        const FontSlot slot = segs[k].comment ? SlotComment : lineSlot;
        const NotationFont& nf = fontOf(slot);
        const QFontMetricsF& fm = metrics(slot);
        qreal top = y;
        if (segs[k].comment) top += std::floor((lineMetrics.height() - fm.height()) / 2);
        QFont f = nf.font;
        f.setKerning(false);
        painter.setFont(f);
        painter.setPen(nf.color);
        painter.drawText(QPointF(x, top + fm.ascent()), shownText(from, to, slot));
        x += textWidth(from, to, lineSlot);
    }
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
    if (row < 0 || row > last - first) return {};
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    const FontSlot slot = slotOf(line.font);
    const qreal x = indentOf(line.font) + textWidth(line.pos, node->textPos, slot);
    const qreal w = textWidth(node->textPos, node->textPos + node->textLen, slot);
    return QRectF(x, static_cast<qreal>(row) * m_lineHeight, w, m_lineHeight).toAlignedRect();
}

void TNotation::updateHighlight(QPainter* painter)
{
    const chess::TBaum* cur = m_model.currentMove();
    m_highlight.node = cur;
    m_highlight.rect = QRect();
    if (!cur) return;
    const int index = lineIndexOf(cur->textPos);
    if (index < 0) return;
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    m_highlight.font = line.font;
    const QRect r = moveRect(cur);
    if (r.isNull()) return;
    m_highlight.rect = r;
    if (!painter) return;
    const FontSlot slot = slotOf(line.font);
    const QFontMetricsF& fm = metrics(slot);
    const qreal x = indentOf(line.font) + textWidth(line.pos, cur->textPos, slot);
    const qreal w = textWidth(cur->textPos, cur->textPos + cur->textLen, slot);
    const QRectF box(x, r.top(), w, m_lineHeight);
    painter->fillRect(box, Qt::black);
    QFont f = fontOf(slot).font;
    f.setKerning(false);
    painter->setFont(f);
    painter->setPen(Qt::white);
    painter->drawText(QPointF(x, box.top() + fm.ascent()),
                      shownText(cur->textPos, cur->textPos + cur->textLen, slot));
}

// --- Clicks
// ----------------------------------------------------------------------------------------

int TNotation::positionAt(QPoint pt)
{
    ensureLayout();
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    if (pt.y() < 0 || (last - first + 1) * m_lineHeight < pt.y()) return 0;
    const int index = pt.y() / m_lineHeight + first - 1;
    if (index < 0 || index >= static_cast<int>(m_lines.size())) return 0;
    const Line& line = m_lines[static_cast<std::size_t>(index)];
    const FontSlot lineSlot = slotOf(line.font);
    const int end = lineEnd(index);
    qreal x = indentOf(line.font);
    for (int p = line.pos; p < end; p += charLength(p)) {
        x += charWidth(p, inComment(p) ? SlotComment : lineSlot);
        if (x > pt.x()) return p;
    }
    // Right of the text: the line's last character, not the next line's
    // first move.
    int p = end - 1;
    while (p > line.pos && (m_text[static_cast<std::size_t>(p - 1)] == ' ' ||
                            m_text[static_cast<std::size_t>(p - 1)] == '\n' ||
                            isContinuationByte(m_text[static_cast<std::size_t>(p - 1)])))
        --p;
    return p >= line.pos ? p : 0;
}

bool TNotation::SelectMoveAt(int position)
{
    ensureLayout();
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
    if (!m_paintbox->isEnabled()) return;
    ensureLayout();
    int first, last;
    visibleRange(m_scrollbar->value(), first, last);
    if ((last - first + 1) * m_lineHeight < p.y()) return;
    const int index = p.y() / m_lineHeight + first - 1;
    if (index < 0 || index >= static_cast<int>(m_lines.size())) return;
    const int position = positionAt(p);
    if (position > 0 && SelectMoveAt(position)) {
        fireMoveChange();
    } else if (Ueberschrift()) {
        m_model.setCurrentMove(nullptr); // fires OnMoveChange through the model
    }
    m_scrollbar->setFocus(Qt::MouseFocusReason);
}

void TNotation::modelMoveChanged(const chess::TZug& zug, const chess::TSchachbrett& board,
                                 bool next)
{
    dropStaleQuestion();
    ScrollIntoView();
    Q_EMIT OnMoveChange(this, zug, board, next);
}

// --- Keys
// --------------------------------------------------------------------------------------------

void TNotation::keyPressEvent(QKeyEvent* event)
{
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
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void TNotation::NotatKeyDown(int key)
{
    if (!isEnabled()) return;
    switch (key) {
    case Qt::Key_PageUp:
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
    if (ti < 0 || ti >= count || (down && ti == count - 1)) return;
    const int curStart = m_lines[static_cast<std::size_t>(ci)].pos;
    const int targetStart = m_lines[static_cast<std::size_t>(ti)].pos;
    int t = targetStart + cur->textPos + cur->textLen / 2 - curStart;
    if (!down) {
        if (t >= curStart) t = curStart - 3;
    } else {
        const int after = lineEnd(ti);
        if (targetStart + cur->textPos - curStart >= after) t = after - 3;
    }
    if (t > len) t = len - 3;
    t = std::max(1, t);
    while (t > 1 && m_text[static_cast<std::size_t>(t - 1)] == ' ')
        --t;
    if (selectAndReport(t)) return;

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
        const int limit = m_lines[static_cast<std::size_t>(std::max(0, first - 1))].pos;
        for (int q = t; q >= limit; --q)
            if (looksLikeMoveEnd(q) && selectAndReport(q)) return;
        m_scrollbar->setValue(m_scrollbar->value() - 1);
    } else {
        const int limit = last - 1 < count ? m_lines[static_cast<std::size_t>(last - 1)].pos : len;
        for (int q = t; q <= limit; ++q)
            if (looksLikeMoveEnd(q) && selectAndReport(q)) return;
        m_scrollbar->setValue(m_scrollbar->value() + 1);
    }
}

} // namespace qv::widgets
