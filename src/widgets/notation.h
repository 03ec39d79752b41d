#pragma once

// The notation control: one game's moves as wrapped lines of text in a
// sunken panel with a vertical scroll bar, the current move drawn white on
// black. The move tree, navigation, rule events and the display text live in
// chess::NotationModel; this control lays that text out in lines, paints it,
// turns clicks and keys back into model calls and answers the model's
// questions with the two small dialogs of notationdialogs.h.
//
// Text positions. Every position here is the model's 1-based byte offset into
// the UTF-8 display text. The view lays the text out once per rebuild as one
// QTextLayout line of the text as it is shown (comment braces and line feeds
// left out, glyph letters as their signs), its fonts given as format ranges
// from the model's line fonts and comment spans; one map takes byte offsets
// to positions in that text and back. Widths, places and clicks all come
// from that layout, and a break or a click never falls inside a character.
//
// Line table. The model gives the hard lines (heading, variation starts, the
// closing lines); wrapping to the paint box width adds entries in the font of
// the line it breaks. A line runs up to the byte before the next entry, and
// is drawn as that stretch of the laid-out text.
//
// Annotation glyphs. The model writes each NAG as one letter meant for a
// chess symbol font. Linux desktops have no such font, so by default the view
// draws the glyph letters inside move texts as the usual Unicode signs
// (setGlyphsAsSymbols(false) draws the letters themselves, for an owner that
// installs a symbol font).

#include "chess/notationmodel.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFontMetricsF;
class QPainter;

namespace qv::widgets {

class TNotation;

// A font as the design's font properties carry it: face, size, style and
// colour together.
struct NotationFont {
    QFont font;
    QColor color = Qt::black;
    bool operator==(const NotationFont&) const = default;
};

// The panel's outer and inner bevels.
enum class TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// The drawing area: paints the notation, a left press selects a move.
class TNotatPaintbox : public QWidget {
    Q_OBJECT
public:
    explicit TNotatPaintbox(TNotation* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TNotation* m_owner;
};

// The vertical scroll bar. It holds the keyboard focus of the control, so its
// keys are the notation's keys, not the scroll bar's own.
class TNotatScrollbar : public QScrollBar {
    Q_OBJECT
public:
    explicit TNotatScrollbar(TNotation* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TNotation* m_owner;
};

class TNotation : public QFrame {
    Q_OBJECT
public:
    // One entry of the line table.
    struct Line {
        int pos; // 1-based first byte
        chess::FontLevel font;
        bool operator==(const Line&) const = default;
    };

    explicit TNotation(QWidget* parent = nullptr);
    ~TNotation() override;

    // --- The game (the model's operations; see notationmodel.h) --------------
    chess::NotationModel& model() { return m_model; }
    void NewGame() { m_model.NewGame(); }
    void SetStartPosition(const chess::TSchachbrett& board, const chess::TZug& zug, int moveNumber)
    {
        m_model.SetStartPosition(board, zug, moveNumber);
    }
    // How a move entry or a step forward went.
    enum class Entry : std::uint8_t { Done, Refused, Asking };
    // Enters a move made on the current position. Where the game already
    // goes on, "Neuen Zug eingeben" opens without blocking (Asking); the
    // answer is applied when it is given, unless the game or its current
    // move changed in between (the dialog then closes by itself), and
    // MoveEntered reports whether a move was added. One question at a time:
    // Refused while one is open.
    Entry AddMove(const chess::TZug& zug);
    bool Back() { return m_model.Back(); }
    // One move on; where variations branch, "Variante wählen" opens as
    // AddMove's question does and VariationChosen reports the outcome.
    Entry Forward();
    // The open question dialog (NewMoveDialog or VariationDialog), or null.
    QDialog* pendingQuestion() const { return m_question; }
    bool BackToBranch() { return m_model.BackToBranch(); }
    bool ForwardToBranch() { return m_model.ForwardToBranch(); }
    bool First() { return m_model.First(); }
    bool Last() { return m_model.Last(); }
    bool IsAtEnd() const { return m_model.IsAtEnd(); }
    bool WhiteToMove() const { return m_model.WhiteToMove(); }
    bool WhiteToMoveAtEnd() const { return m_model.WhiteToMoveAtEnd(); }
    QString NextMoveNumberText() const
    {
        return QString::fromStdString(m_model.NextMoveNumberText());
    }
    int CurrentMovePosition() { return m_model.CurrentMovePosition(); }
    const chess::TZug* CurrentZugPtr() const { return m_model.CurrentZugPtr(); }
    const chess::TSchachbrett* BoardPtr() const { return m_model.BoardPtr(); }
    QString GetComment() const { return QString::fromStdString(m_model.GetComment()); }
    void SetComment(const QString& text) { m_model.SetComment(text.toStdString()); }
    void MarkMate() { m_model.MarkMate(); }
    bool Changed() const { return m_model.Changed(); }
    // The game's Chess960 castling squares (null for a standard game).
    const chess::TFischerInfo* FischerInfo() const { return m_model.FischerInfo(); }
    void setFischerInfo(const chess::TFischerInfo* fi) { m_model.setFischerInfo(fi); }
    // 0 on success, -1 after OnError.
    int LoadGame(const QString& text);
    QString GameText();
    QString HeaderText() const;
    void CopyGameToClipboard();
    QString DisplayText();

    // --- Published properties ------------------------------------------------
    bool Ueberschrift() const { return m_model.ueberschrift(); }
    void setUeberschrift(bool on);
    bool English() const { return m_model.english(); }
    void setEnglish(bool on);
    const NotationFont& FontHeadLine() const { return m_fontHeadLine; }
    void setFontHeadLine(const NotationFont& f);
    // Its size is held to the largest variation font size.
    const NotationFont& FontComment() const { return m_fontComment; }
    void setFontComment(const NotationFont& f);
    // Also gives its face and size to Font1Var and Font2Var and shrinks a
    // larger FontComment.
    const NotationFont& Font0Var() const { return m_font0; }
    void setFont0Var(const NotationFont& f);
    // Only colour and style are taken; face and size follow Font0Var.
    const NotationFont& Font1Var() const { return m_font1; }
    void setFont1Var(const NotationFont& f);
    const NotationFont& Font2Var() const { return m_font2; }
    void setFont2Var(const NotationFont& f);
    int Indent0Var() const { return m_indent[0]; }
    void setIndent0Var(int px);
    int Indent1Var() const { return m_indent[1]; }
    void setIndent1Var(int px);
    int Indent2Var() const { return m_indent[2]; }
    void setIndent2Var(int px);
    bool AutoBold() const { return m_autoBold; }
    void setAutoBold(bool on);
    int Zeilenabstand() const { return m_zeilenabstand; }
    void setZeilenabstand(int px);
    int BorderWidthNotat() const { return m_borderWidth; }
    void setBorderWidthNotat(int px);
    // 0 is ignored.
    int BevelWidthNotat() const { return m_bevelWidth; }
    void setBevelWidthNotat(int px);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(TBevelCut cut);
    TBevelCut BevelInner() const { return m_bevelInner; }
    void setBevelInner(TBevelCut cut);
    QColor Color() const { return m_color; }
    void setColor(const QColor& c);
    bool glyphsAsSymbols() const { return m_glyphsAsSymbols; }
    void setGlyphsAsSymbols(bool on);

    // --- Display and input -----------------------------------------------------
    // Scrolls the current move into view (to the middle when it was outside)
    // and repaints its highlight.
    void ScrollIntoView();
    // Makes the move whose text holds the 1-based position current and
    // redraws the highlight; fires nothing. False when no move is there.
    bool SelectMoveAt(int position);
    // The key handling of the control (Page Up/Down, Home, End, arrows).
    void NotatKeyDown(int key);
    // Left press at a paint box point.
    void NotatMouseDown(QPoint p);

    // --- Layout, for the windows and tests -----------------------------------
    const std::vector<Line>& lineTable();
    int lineHeight() const { return m_lineHeight; }
    // 1-based, as the scroll position currently gives them.
    int firstVisibleLine();
    int lastVisibleLine();
    // 0-based index of the line that holds position pos, -1 when none.
    int lineIndexOf(int pos);
    // The text position a press at p (paint box coordinates) stands for, 0
    // when p is on no line.
    int positionAt(QPoint p);
    // Paint box rectangle of the current move's text as last drawn highlighted;
    // empty when nothing is highlighted.
    QRect highlightRect() const { return m_highlight.rect; }
    // The paint box rectangle of a node's text when its line is visible.
    QRect moveRect(const chess::TBaum* node);
    TNotatPaintbox* paintBox() const { return m_paintbox; }
    TNotatScrollbar* scrollBar() const { return m_scrollbar; }
    // Where the dialogs open: the control's bottom-left corner on the screen.
    QPoint dialogAnchor() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void OnMoveChange(qv::widgets::TNotation* sender, const qv::chess::TZug& Zug,
                      const qv::chess::TSchachbrett& Stellung, bool NextMove);
    void OnError(qv::widgets::TNotation* sender, const QString& Fehlermeldung);
    void On50MovesRule(qv::widgets::TNotation* sender);
    void On3Repetition(qv::widgets::TNotation* sender);
    void OnGameChanged(qv::widgets::TNotation* sender);
    void OnFischerInfo(qv::widgets::TNotation* sender, const qv::chess::TFischerInfo& FischerInfo);
    void OnResize(qv::widgets::TNotation* sender);
    // The answer of an AddMove or Forward question was applied (or refused).
    void MoveEntered(qv::widgets::TNotation* sender, bool added);
    void VariationChosen(qv::widgets::TNotation* sender, bool moved);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TNotatPaintbox;
    friend class TNotatScrollbar;

    enum FontSlot : std::uint8_t {
        SlotHead,
        SlotMain,
        SlotPlain,
        SlotVar1,
        SlotVar2,
        SlotComment,
        SlotCount
    };
    struct Segment {
        int pos;
        bool comment;
    };
    // The notation's own keys; false for any other.
    bool handleKey(QKeyEvent* event);
    struct Highlight {
        QRect rect;
        const chess::TBaum* node = nullptr;
        chess::FontLevel font = chess::FontLevel::Main;
    };

    void bindModel();
    void dropStaleQuestion();
    void textChanged();
    void ensureLayout();
    void rebuild();
    void relayout();
    void wrap();
    void updateScrollRange();
    void recomputeLineHeight();
    void updateFrame();
    int scrollTarget();
    void visibleRange(int scrollPos, int& first, int& last);
    void modelMoveChanged(const chess::TZug& zug, const chess::TSchachbrett& board, bool next);
    void fireMoveChange();
    bool selectAndReport(int position);
    void lineUpDown(bool down);

    void paintNotation(QPainter& painter);
    void drawLine(QPainter& painter, int index, int row);
    void updateHighlight(QPainter* painter);

    const NotationFont& fontOf(FontSlot slot) const;
    FontSlot slotOf(chess::FontLevel level) const;
    int indentOf(chess::FontLevel level) const;
    const QFontMetricsF& metrics(FontSlot slot) const;
    QFont layoutFont(FontSlot slot) const;
    int charLength(int pos) const;
    int lineEnd(int index) const;
    std::vector<Segment> segments(int start, int length) const;
    bool inComment(int pos) const;
    void buildShownText();
    // A text layout (one line, no wrapping) of the shown text from byte
    // offset `from` up to `to`.
    std::unique_ptr<QTextLayout> layoutOf(int from, int to) const;
    // The layout of line `index`, made when first asked for.
    const QTextLayout& lineLayout(int index) const;
    // x of byte offset pos on line `index`, from the line's indent.
    qreal lineX(int index, int pos) const;
    // A layout of the text from byte offset origin up to end, for measuring.
    struct Probe {
        std::unique_ptr<QTextLayout> layout;
        int origin = 0;
        int end = 0;
    };
    // The first character in [from, to) whose right edge, measured from
    // origin, lies at or beyond `width`; to when none does. The layout it
    // measured on stays in `probe`; `window` is the first guess at how many
    // bytes that takes.
    int firstReaching(int from, int to, int origin, qreal width, int window, Probe& probe) const;
    qreal probeX(const Probe& probe, int pos) const;
    void drawRange(QPainter& painter, int from, int to, FontSlot slot, int index, int row,
                   const QColor* colour) const;

    chess::NotationModel m_model;
    QPointer<QDialog> m_question;
    std::uint64_t m_questionRevision = 0;
    TNotatPaintbox* m_paintbox = nullptr;
    TNotatScrollbar* m_scrollbar = nullptr;

    NotationFont m_fontHeadLine;
    NotationFont m_fontComment;
    NotationFont m_font0;
    NotationFont m_font1;
    NotationFont m_font2;
    NotationFont m_font0Bold;
    std::array<int, 3> m_indent{2, 10, 18};
    bool m_autoBold = true;
    int m_zeilenabstand = 3;
    int m_borderWidth = 0;
    int m_bevelWidth = 1;
    TBevelCut m_bevelOuter = TBevelCut::bvLowered;
    TBevelCut m_bevelInner = TBevelCut::bvNone;
    QColor m_color;
    bool m_glyphsAsSymbols = true;
    int m_lineHeight = 16;

    // Layout state, rebuilt with the display text.
    QSize m_laidOutSize;
    bool m_dirty = true;
    bool m_rebuildQueued = false;
    bool m_inRebuild = false;
    std::string m_text;
    std::vector<Line> m_lines;
    std::vector<chess::TextSpan> m_comments;
    std::vector<bool> m_glyph; // byte is an annotation glyph (index pos - 1)
    int m_headingLength = 0;
    Highlight m_highlight;
    mutable std::array<std::unique_ptr<QFontMetricsF>, SlotCount> m_metrics;
    // The text as it is shown (see the top of this file), its fonts as format
    // ranges, and the map between byte offsets and its positions:
    // m_toShown[pos] for pos 1 .. length + 1, and m_fromShown[i], the byte
    // offset of the character drawn at position i.
    QString m_shown;
    QList<QTextLayout::FormatRange> m_formats;
    std::vector<int> m_toShown;
    std::vector<int> m_fromShown;
    std::vector<int> m_charStarts; // byte offset of every character, in order
    mutable std::vector<std::unique_ptr<QTextLayout>> m_lineLayouts; // per line table entry
};

} // namespace qv::widgets
