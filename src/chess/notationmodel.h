#pragma once

// The notation's model: one game as a tree of moves with variations,
// comments and annotation glyphs, the current move with its position, the
// editing and navigation operations, the rule events (repetition, fifty
// moves), the display text the notation view draws, and PGN reading and
// writing. The view (src/widgets) paints DisplayText() and turns clicks and
// keys into calls here; whenever the model has to ask the user (new variation
// or overwrite, which variation to follow) it calls an injected chooser, so
// everything here runs and is tested without dialogs.
//
// Questions. The user is asked before anything changes, and the answer is
// applied only to the game it was asked about: revision() counts every change
// of the tree or of the current move, and an answer given on an older
// revision is refused. A chooser may therefore run an event loop in which the
// game is replaced (a new game arriving from the server): no node is held
// across the question. A view that asks without blocking uses the two-step
// forms (addMoveQuestion / AddMoveAnswered, forwardQuestion /
// ForwardAnswered) with the revision the question carries.
//
// Tree. A line is a chain of TBaum nodes linked by next/prev. The variations
// that replace a node's move hang at that node as a doubly linked list of
// MoveLine records; the first node of a variation has the REPLACED node as
// its prev (so `n->prev && n->prev->next != n` tells a variation's first
// node). The model owns every node and line; the tree is freed with an
// explicit work list, so neither very long games nor very deep variation
// nesting can overflow the call stack. Empty variation lines never exist.
//
// Display text (see DisplayText()). All positions are 1-based BYTE offsets
// into the UTF-8 text, as the text builder counts them: position p is
// text[p - 1]. Moves and markers are ASCII; only comments and header names
// can hold multi-byte characters, so a view working in UTF-16 converts
// slices (a line, a comment span) rather than single positions.
//   "Anna - Bert\nOpen, Bern, 2004\n{Intro} 1.e4 e5 2.Sf3\n[2.f4 exf4 (2...d5) 3.Sf3]\n2...Sc6
//   \n1-0"
// - Hard line breaks are "\n" characters; every line (after a hard break or
//   at a change of font) has an entry in lineStarts(), sorted by position.
//   A line runs from its entry to the character before the next entry; a
//   trailing "\n" belongs to its line and is not drawn. The view adds its
//   own entries when it wraps long lines (word wrapping needs fonts).
// - Every node knows the position (textPos) and length (textLen) of its
//   text: start marker ">", prefix glyph, move number ("12." or "12..."),
//   move, "+"/"#", assessment ("!?"), position glyph, end marker "<". The
//   move number and the move are one word ("12.Sf3"); SelectMoveAt relies
//   on it. nodesInTextOrder() lists the nodes by position, nodeAt() finds
//   the node under a position.
// - Comments follow their move after a blank, braces included, and are
//   listed in commentSpans() (pre-game comment first); the view draws them
//   in its comment font without the braces.
// - Variations: depth 1 "[...]" on lines of their own in
//   FontLevel::Variation1 (a hard break before "[" and after "]"); depth 2
//   "(...)" as lines of their own in Variation2 without hard breaks (the
//   entry sits on the "(", and again after the blank that follows ")");
//   deeper "(...)" stay inline.
// - The heading (only with setUeberschrift(true)) is the first
//   headingLength() bytes in FontLevel::HeadLine; the result closes the text
//   on a line of its own in HeadLine.
// - The text is rebuilt lazily: onTextChanged says it is out of date, and
//   every accessor below rebuilds it first.

#include "chess/pgnerror.h"
#include "chess/pgntags.h"
#include "chess/schachbrett.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::chess {

struct MoveLine;

// One move of the tree.
struct TBaum {
    TBaum* next = nullptr;          // next node in the same line
    TBaum* prev = nullptr;          // previous node, or the replaced node (see above)
    MoveLine* variations = nullptr; // lines that replace THIS node's move
    TZug zug;                       // state after the move plus the move and its annotations
    std::string comment;            // with its braces, "{...}"; empty when none
    std::int32_t textPos = 0;       // 1-based position of the move's text in the display text
    std::int32_t textLen = 0;       // length of the move's text there
    std::int32_t moveNumber = 0;
};

struct MoveLine {
    TBaum* first = nullptr;
    MoveLine* next = nullptr;
    MoveLine* prev = nullptr;
};

// The answer of the "Neuen Zug eingeben" / "Enter new move" dialog.
enum class AddMoveChoice : std::uint8_t { NewVariation, Overwrite, ReplaceMove, Cancel };

// The font a display line is drawn in; the view maps each level to its font
// property (HeadLine FontHeadLine, Main Font0Var or its bold copy when
// mainLineBold(), Plain Font0Var, Variation1 Font1Var, Variation2 Font2Var).
enum class FontLevel : std::uint8_t { HeadLine, Main, Plain, Variation1, Variation2 };

struct LineStart {
    std::int32_t pos; // 1-based
    FontLevel font;
    bool operator==(const LineStart&) const = default;
};

struct TextSpan {
    std::int32_t pos; // 1-based
    std::int32_t len;
    bool operator==(const TextSpan&) const = default;
};

class NotationModel {
public:
    NotationModel();
    ~NotationModel();
    NotationModel(const NotationModel&) = delete;
    NotationModel& operator=(const NotationModel&) = delete;

    // --- Events (the design's names; the sender is whoever bound them) ----
    // Current move changed; nextMove only for a step forward.
    std::function<void(const TZug& zug, const TSchachbrett& stellung, bool nextMove)> OnMoveChange;
    // A game text could not be read (LoadGame), or a recorded move no longer
    // fits the tree (NoSuchMove). Once per reading; the view words it.
    std::function<void(const PgnReadError& error)> OnError;
    std::function<void()> On50MovesRule;
    std::function<void()> On3Repetition;
    std::function<void()> OnGameChanged;
    // After a start position is set or a game text read: Active and the
    // castling squares for a Chess960 arrangement, Active 0 otherwise. The
    // model adopts the record as its FischerInfo() before firing; a handler
    // may still call setFischerInfo() (e.g. a Chess960 game from the
    // standard arrangement), which the following reading then uses.
    std::function<void(const TFischerInfo& fischerInfo)> OnFischerInfo;

    // --- Choosers (the dialogs of the view) --------------------------------
    // Items are "A) 2.Sf3", "B) 2.f4", ...: A is the move that follows, B...
    // the first moves of its variations. Unset: AddMove takes NewVariation.
    // Asked before anything changes; when the game changed while it ran, the
    // answer is dropped and AddMove returns false.
    std::function<AddMoveChoice(const std::vector<std::string>& alternatives)> chooseAddMove;
    // Index into the items (0 = main continuation), or -1 to cancel. Unset:
    // Forward takes the main continuation. A changed game drops the answer.
    std::function<int(const std::vector<std::string>& alternatives)> chooseVariation;
    // Forward at the end of a variation jumped to the next move of the text.
    std::function<void()> onBeep;
    // The display text is out of date; DisplayText() and the layout
    // accessors rebuild it on the next call.
    std::function<void()> onTextChanged;

    // --- Settings -----------------------------------------------------------
    bool english() const { return m_english; }
    void setEnglish(bool on); // piece letters and texts in English
    bool ueberschrift() const { return m_ueberschrift; }
    void setUeberschrift(bool on); // heading lines in the display text

    // --- The game -------------------------------------------------------------
    const TPartiedaten& Partie() const { return m_partie; }
    // The header for changing; marks the display text out of date.
    TEventData& eventData();
    // Tag lines without a field of their own, kept whole (attached to the header).
    const std::vector<std::string>& otherTags() const { return m_otherTags; }

    const TFischerInfo* FischerInfo() const { return m_fischer.Active ? &m_fischer : nullptr; }
    void setFischerInfo(const TFischerInfo* fi);

    void NewGame();
    void SetStartPosition(const TSchachbrett& board, const TZug& zug, int moveNumber);

    // Records a move made on the current position. zug holds at least
    // FromSq, ToSq, Promotion and CastleKind (3/4: Chess960 castling); the
    // caller checked legality. The move is recorded as MakeMove records it
    // on the current position. True when a node was added.
    bool AddMove(const TZug& zug);

    // A question put to the user: the items to show and the revision they
    // were made on. Empty items: nothing needs asking.
    struct Question {
        std::vector<std::string> items;
        std::uint64_t revision = 0;
    };
    // What AddMove would ask for zug (nothing when the move goes at the end
    // or cannot be entered); changes nothing.
    Question addMoveQuestion(const TZug& zug);
    // AddMove with the answer already given. Refused (false, nothing
    // changes) when the game or its current move changed since revision.
    bool AddMoveAnswered(const TZug& zug, AddMoveChoice choice, std::uint64_t revision);
    // What Forward would ask (its variations), changing nothing.
    Question forwardQuestion() const;
    // Forward with the chosen item (0 main continuation, -1 cancel); refused
    // as AddMoveAnswered is.
    bool ForwardAnswered(int index, std::uint64_t revision);
    // Counts every change of the tree, the current move or the text.
    std::uint64_t revision() const { return m_revision; }

    bool Back();
    bool Forward();
    bool BackToBranch();
    bool ForwardToBranch();
    bool First();
    bool Last();

    bool IsAtEnd() const;
    bool WhiteToMove() const;
    bool WhiteToMoveAtEnd() const;
    std::string NextMoveNumberText() const;
    // Display-text position of the current move, -1 at the start.
    int CurrentMovePosition();
    const TZug* CurrentZugPtr() const { return m_current ? &m_current->zug : nullptr; }
    const TSchachbrett* BoardPtr() const { return &m_board; }
    const TSchachbrett& currentBoard() const { return m_board; }
    const TZug& currentZug() const { return m_zug; }

    std::string GetComment() const;
    void SetComment(std::string_view text);
    void MarkMate();
    // Annotations of the current move (no effect at the start).
    void setMoveAssessment(std::int32_t code);
    void setPositionNag(std::uint8_t nag);
    void setPrefixNag(std::uint8_t nag);

    bool Changed() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }

    // --- Tree access for views and tests ----------------------------------------
    const MoveLine* rootLine() const { return m_root; }
    const TBaum* currentMove() const { return m_current; }
    bool hasMoves() const { return m_root && m_root->first; }
    // The node before n in the game (skips the replaced node for the first
    // node of a variation); null before the first move.
    static const TBaum* realPrevious(const TBaum* n);
    // The position before n's move (O(depth of n)).
    void positionBefore(const TBaum* n, TSchachbrett& board, TZug& zug) const;
    // Makes n the current move and fires OnMoveChange; n must belong to this
    // tree (null: the start position).
    void setCurrentMove(const TBaum* n);

    // --- Text -----------------------------------------------------------------
    // Reads one PGN game (tag section and move text). 0 on success; -1 on
    // error after OnError, with the moves read so far kept in the tree.
    int LoadGame(std::string_view text);
    const PgnReadError& lastReadError() const { return m_readError; }

    std::string GameText(); // complete PGN, lines joined with CR LF
    std::string HeaderText() const;

    const std::string& DisplayText();
    const std::vector<LineStart>& lineStarts();
    const std::vector<TextSpan>& commentSpans();
    int headingLength();
    bool mainLineBold() const { return mainLineHasVariations(); }
    // The node whose text contains position pos, or null.
    const TBaum* nodeAt(int pos);
    // Nodes in display-text order.
    const std::vector<const TBaum*>& nodesInTextOrder();
    // Makes the move whose text contains pos current, reading the path from
    // the text as a click would. False (nothing changes) for the heading, a
    // comment, or a place that holds no move. Fires nothing; the caller
    // fires OnMoveChange as the click handler does.
    bool SelectMoveAt(int pos);

private:
    struct TextOut;
    void freeTree();
    static void freeLine(MoveLine* line);
    void resetStart();
    void detectChess960();
    void fireMoveChange(bool nextMove);
    void markChanged();
    void invalidateText();
    void ensureText();
    void buildText(TextOut& out, bool forPgn);
    std::string moveTextOf(const TBaum& node, const TSchachbrett& before) const;
    std::vector<std::string> alternativesAt(const TBaum* following) const;
    TBaum* followingMove() const;
    bool canEnter(const TZug& zug) const;
    bool enterMove(const TZug& zug, AddMoveChoice choice);
    bool forwardTo(int index);
    void touch() { ++m_revision; }
    bool mainLineHasVariations() const;
    template <typename Field, typename Value>
    void annotate(Field TZug::*field, Value value, bool valid);
    void recomputeCurrentPosition();
    void repetitionTest(const TBaum* added);
    bool replaceMove(TBaum* following, const TZug& zug);
    void reportReadingError(const PgnReadError& error);
    int readMoves(std::string_view moves);

    TPartiedaten m_partie;
    std::vector<std::string> m_otherTags;
    TFischerInfo m_fischer;
    MoveLine* m_root = nullptr;
    TBaum* m_current = nullptr;
    TSchachbrett m_board = StartBoard;
    TZug m_zug{};
    bool m_english = false;
    bool m_ueberschrift = false;
    bool m_changed = false;
    std::uint64_t m_revision = 0;
    bool m_readErrorReported = false;
    PgnReadError m_readError;
    std::string m_scratch; // the joined move text of LoadGame, kept for its capacity

    // Display layout, rebuilt lazily.
    bool m_textValid = false;
    std::string m_text;
    std::vector<LineStart> m_lines;
    std::vector<TextSpan> m_comments;
    std::vector<const TBaum*> m_order;
    int m_headingLength = 0;
};

} // namespace qv::chess
