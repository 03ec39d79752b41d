/*
 * Keeps a game as a tree of move nodes and moves a current position through it. Each MoveLine is a
 * list of TBaum nodes chained by next. A node's variations are further MoveLines whose first
 * node's prev points at the move they replace, so realPrevious recovers the move actually played
 * before any node. m_current is the last move made (null for the start position), and
 * m_board/m_zug hold the position after it; navigation either replays one move on them or rebuilds
 * them from the start. Entering, replacing and annotating moves change the tree and report through
 * the callbacks, while answers to questions count only when m_revision is unchanged since the
 * question was built.
 */
#include "chess/notationmodel.h"

#include "chess/movetext.h"
#include "chess/nag.h"
#include "chess/notationdetail.h"
#include "chess/rules.h"

#include <algorithm>
#include <utility>

namespace qv::chess {

using detail::basePly;
using detail::CompactBoard;

const char* PgnErrorName(PgnError e)
{
    switch (e) {
    case PgnError::None:
        return "no error";
    case PgnError::BadFen:
        return "unreadable FEN tag";
    case PgnError::UnclosedComment:
        return "comment without closing brace";
    case PgnError::BadToken:
        return "unreadable move";
    case PgnError::NoSuchMove:
        return "illegal move";
    case PgnError::AmbiguousMove:
        return "ambiguous move";
    case PgnError::VariationWithoutMove:
        return "variation without a preceding move";
    case PgnError::CannotRead:
        return "cannot read";
    case PgnError::NotFound:
        return "game not found";
    case PgnError::BadPgn:
        return "not a PGN file";
    case PgnError::BadMoves:
        return "unreadable moves";
    case PgnError::NoFile:
        return "no such file";
    case PgnError::CannotSave:
        return "cannot save";
    }
    // Reached only for a value that is none of the listed enumerators, such as an integer cast to
    // PgnError.
    return "unknown error";
}

namespace {

TZug standardStartZug()
{
    TZug z{};
    // The same rights detectChess960 gives a Chess960 start; side 1 is White throughout this file.
    z.CastleRights = 0x1E;
    z.SideToMove = 1;
    return z;
}

} // namespace

NotationModel::NotationModel()
{
    // eventData's tag pointer refers to this model's own tag list.
    m_partie.eventData.otherTags = &m_otherTags;
    // The root line must exist before anything walks the tree; resetStart only sets the position
    // and headers.
    m_root = new MoveLine;
    resetStart();
}

NotationModel::~NotationModel()
{
    freeTree();
}

// --- Ownership ---------------------------------------------------------------

void NotationModel::freeLine(MoveLine* line)
{
    // A work list of lines instead of recursion: a game of a million moves or
    // variations nested ten thousand deep frees in constant stack space.
    std::vector<MoveLine*> pending;
    if (line) pending.push_back(line);
    while (!pending.empty()) {
        MoveLine* l = pending.back();
        pending.pop_back();
        // Sibling lines after l are freed with it, so freeing a variation also frees every
        // variation listed after it.
        for (MoveLine* v = l->next; v; v = v->next)
            pending.push_back(v);
        l->next = nullptr;
        TBaum* n = l->first;
        delete l;
        while (n) {
            // Each variation is pushed on its own with next cleared, so that popping it does not
            // push its siblings a second time, which would delete them twice.
            for (MoveLine* v = n->variations; v;) {
                MoveLine* following = v->next;
                v->next = nullptr;
                pending.push_back(v);
                v = following;
            }
            TBaum* next = n->next;
            delete n;
            n = next;
        }
    }
}

void NotationModel::freeTree()
{
    touch();
    freeLine(m_root);
    // Leaves no root; every caller creates a new MoveLine (NewGame, SetStartPosition) or enterMove
    // does so before adding a node.
    m_root = nullptr;
    m_current = nullptr;
}

void NotationModel::resetStart()
{
    // Only the position and headers are reset here; the tree and m_current are left to the caller.
    ResetEventData(m_partie.eventData);
    m_partie.startBoard = StartBoard;
    m_partie.startZug = standardStartZug();
    m_partie.firstMoveNumber = 1;
    m_partie.preGameComment.clear();
    m_board = StartBoard;
    m_zug = m_partie.startZug;
    m_fischer = TFischerInfo{};
}

// --- Events ------------------------------------------------------------------

void NotationModel::fireMoveChange(bool nextMove)
{
    touch();
    // nextMove is true only when forwardTo steps one move ahead.
    if (OnMoveChange) OnMoveChange(m_zug, m_board, nextMove);
}

void NotationModel::markChanged()
{
    touch();
    m_changed = true;
    // The display text depends on the tree, so any change makes it stale until ensureText rebuilds
    // it.
    invalidateText();
    if (OnGameChanged) OnGameChanged();
}

void NotationModel::invalidateText()
{
    touch();
    m_textValid = false;
    if (onTextChanged) onTextChanged();
}

void NotationModel::reportReadingError(const PgnReadError& error)
{
    // Only the first error reaches OnError; later ones are dropped while the flag stays set.
    if (m_readErrorReported) return;
    m_readErrorReported = true;
    if (OnError) OnError(error);
}

// --- Settings ------------------------------------------------------------------

void NotationModel::setEnglish(bool on)
{
    m_english = on;
    invalidateText();
}

void NotationModel::setUeberschrift(bool on)
{
    m_ueberschrift = on;
    invalidateText();
}

TEventData& NotationModel::eventData()
{
    // Invalidated before the caller edits the headers through the reference, since the heading of
    // the text shows them.
    invalidateText();
    return m_partie.eventData;
}

void NotationModel::setFischerInfo(const TFischerInfo* fi)
{
    // A null or inactive info is stored as a default TFischerInfo, so FischerInfo users see one
    // form of "no Chess960".
    m_fischer = fi ? *fi : TFischerInfo{};
    if (!m_fischer.Active) m_fischer = TFischerInfo{};
}

void NotationModel::detectChess960()
{
    TFischerInfo fi{};
    // The standard start position never counts as Chess960, even though it is a legal Chess960
    // setup.
    if (m_partie.startBoard != StartBoard && IsChess960Setup(m_partie.startBoard)) {
        m_partie.startZug.CastleRights = 0x1E;
        FischerInfoFromBoard(&fi, m_partie.startBoard);
        // The current rights follow only while the current position is the start itself.
        if (m_current == nullptr) m_zug.CastleRights = 0x1E;
    }
    m_fischer = fi;
    // Fired on every call, with the default info when the game is not Chess960.
    if (OnFischerInfo) OnFischerInfo(fi);
}

// --- Game ------------------------------------------------------------------------

void NotationModel::NewGame()
{
    freeTree();
    m_root = new MoveLine;
    resetStart();
    m_changed = false;
    invalidateText();
    fireMoveChange(false);
}

void NotationModel::SetStartPosition(const TSchachbrett& board, const TZug& zug, int moveNumber)
{
    freeTree();
    m_root = new MoveLine;
    m_partie.startBoard = board;
    m_partie.startZug = zug;
    // A FEN without side field leaves the side unknown; the game then
    // starts with White, as the FEN helpers read such a text.
    if (m_partie.startZug.SideToMove != -1) m_partie.startZug.SideToMove = 1;
    // Clamped into the int16 field: 0 gives 1, 40000 gives 32767.
    m_partie.firstMoveNumber = static_cast<std::int16_t>(std::clamp(moveNumber, 1, 32767));
    m_board = board;
    m_zug = m_partie.startZug;
    detectChess960();
    // detectChess960 may have changed startZug's castling rights, so the current state is copied
    // again to match.
    m_zug = m_partie.startZug;
    invalidateText();
}

// Walking prev from a variation's first node reaches the move it replaces, whose next is not that
// node; the walk keeps climbing until it finds a node whose next is the child. For main line a1 a2
// a3 with variation b2 on a2, b2's prev is a2, a2's next is a3, so it climbs to a1, whose next is
// a2, and returns a1; a variation on the first move returns null.
const TBaum* NotationModel::realPrevious(const TBaum* n)
{
    if (!n) return nullptr;
    const TBaum* child = n;
    const TBaum* p = n->prev;
    while (p && p->next != child) {
        child = p;
        p = p->prev;
    }
    return p;
}

void NotationModel::positionBefore(const TBaum* n, TSchachbrett& board, TZug& zug) const
{
    // Rebuilds from the start by replaying every real predecessor of n, oldest first; the cost
    // grows with the depth of n.
    board = m_partie.startBoard;
    zug = m_partie.startZug;
    std::vector<const TBaum*> path;
    for (const TBaum* p = realPrevious(n); p; p = realPrevious(p))
        path.push_back(p);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        detail::replayMove(board, (*it)->zug, FischerInfo());
    // path.front() is n's immediate predecessor, whose record carries the state after it.
    if (!path.empty()) zug = path.front()->zug;
}

void NotationModel::recomputeCurrentPosition()
{
    touch();
    if (!m_current) {
        m_board = m_partie.startBoard;
        m_zug = m_partie.startZug;
        return;
    }
    positionBefore(m_current, m_board, m_zug);
    detail::replayMove(m_board, m_current->zug, FischerInfo());
    m_zug = m_current->zug;
}

void NotationModel::setCurrentMove(const TBaum* n)
{
    // The node belongs to this model's tree, so dropping const is needed to store it as the
    // current move.
    m_current = const_cast<TBaum*>(n);
    recomputeCurrentPosition();
    fireMoveChange(false);
}

namespace {

// Counts n and all its real predecessors on top of base; with base 0, White's first move is ply 1
// and Black's reply ply 2.
int plyOf(const TBaum* n, int base)
{
    int ply = base;
    for (const TBaum* p = n; p; p = NotationModel::realPrevious(p))
        ++ply;
    return ply;
}

std::string numberPrefix(int ply)
{
    // Odd plies are White's moves: ply 23 gives "12.", ply 24 gives "12...".
    const int number = (ply + 1) / 2;
    return std::to_string(number) + (ply % 2 == 1 ? "." : "...");
}

} // namespace

std::vector<std::string> NotationModel::alternativesAt(const TBaum* following) const
{
    std::vector<std::string> items;
    if (!following) return items;
    TSchachbrett before;
    TZug state;
    positionBefore(following, before, state);
    // With Black to move at move 12, basePly is 23, so the first move numbers as ply 24 and reads
    // "12...".
    const std::string number = numberPrefix(plyOf(following, basePly(m_partie)));
    char letter = 'A';
    auto add = [&](const TBaum* n) {
        items.push_back(std::string(1, letter) + ") " + number + moveTextOf(*n, before));
        // Letters stop at Z, so a 27th or later choice also reads "Z)".
        letter = letter == 'Z' ? 'Z' : static_cast<char>(letter + 1);
    };
    add(following);
    for (const MoveLine* v = following->variations; v; v = v->next)
        if (v->first) add(v->first);
    return items;
}

TBaum* NotationModel::followingMove() const
{
    // At the start position the next move is the first of the main line.
    if (!m_current) return m_root ? m_root->first : nullptr;
    return m_current->next;
}

bool NotationModel::canEnter(const TZug& zug) const
{
    // Legality is the caller's business, but a move of nothing would leave a
    // node no text or replay could make sense of.
    const auto onBoard = [](Square s) { return s >= 21 && s <= 98 && s % 10 >= 1 && s % 10 <= 8; };
    return onBoard(zug.FromSq) && onBoard(zug.ToSq) && m_board[zug.FromSq] != kEmpty;
}

NotationModel::Question NotationModel::addMoveQuestion(const TZug& zug)
{
    Question q;
    // Items stay empty for a move that cannot be entered; the revision is stored either way.
    if (canEnter(zug)) q.items = alternativesAt(followingMove());
    q.revision = m_revision;
    return q;
}

bool NotationModel::AddMove(const TZug& zugIn)
{
    if (!canEnter(zugIn)) return false;
    AddMoveChoice choice = AddMoveChoice::NewVariation;
    // Without a following move, or without a chooser, no question is asked and a following move
    // gets a new variation.
    if (followingMove() && chooseAddMove) {
        // Asked before anything changes: the chooser may run an event loop in
        // which the game is replaced, so no node is kept across it.
        const Question q = addMoveQuestion(zugIn);
        choice = chooseAddMove(q.items);
        // The game changed while the chooser ran, so the answer no longer refers to this position.
        if (m_revision != q.revision) return false;
    }
    return enterMove(zugIn, choice);
}

bool NotationModel::AddMoveAnswered(const TZug& zug, AddMoveChoice choice, std::uint64_t revision)
{
    // The answer belongs to the revision it was asked at; any later change voids it.
    if (revision != m_revision || !canEnter(zug)) return false;
    return enterMove(zug, choice);
}

bool NotationModel::enterMove(const TZug& zugIn, AddMoveChoice choice)
{
    // The tree may have been freed without a new root.
    if (!m_root) m_root = new MoveLine;
    if (!canEnter(zugIn)) return false;
    const bool atStart = m_current == nullptr;
    TBaum* following = followingMove();
    if (following && choice == AddMoveChoice::Cancel) return false;
    if (following && choice == AddMoveChoice::ReplaceMove) {
        // A replacement keeps m_current on the same node, and this path returns false whether or
        // not replaceMove succeeded.
        replaceMove(following, zugIn);
        invalidateText();
        return false;
    }

    // The move as the rules record it on the current position; the caller's
    // record only has to say which move it is.
    TSchachbrett board = m_board;
    TZug zug = m_zug;
    MakeMove(board, zug, zugIn.FromSq, zugIn.ToSq, zugIn.Promotion,
             IsChess960Castling(zugIn.CastleKind), FischerInfo());
    zug.MoveAssessment = 0;
    zug.PositionNag = 0;
    zug.PrefixNag = 0;
    // Only the from-file and from-rank bits survive, which also drops the markers; check is
    // recomputed on the new board, and mate is never set here.
    zug.NotationFlags &= kFlagFromFile | kFlagFromRank;
    if (detail::sideToMoveInCheck(board, zug)) zug.NotationFlags |= kFlagCheck;

    auto node = new TBaum;
    node->zug = zug;

    if (following && choice == AddMoveChoice::NewVariation) {
        auto line = new MoveLine;
        line->first = node;
        // A variation's first node points back at the move it replaces; realPrevious relies on
        // this.
        node->prev = following;
        MoveLine** tail = &following->variations;
        MoveLine* last = nullptr;
        while (*tail) {
            last = *tail;
            tail = &(*tail)->next;
        }
        // The new line goes to the end of the variation list, with prev at the former last line,
        // or null when it is the first.
        line->prev = last;
        *tail = line;
    } else {
        // At the end of a line, or overwriting what follows.
        detail::linkNode(*m_root, m_current, node, atStart);
        // Any other choice than Cancel, ReplaceMove or NewVariation overwrites: the old
        // continuation with all its variations is cut off and freed through a temporary line.
        if (following) {
            following->prev = nullptr;
            auto gone = new MoveLine;
            gone->first = following;
            freeLine(gone);
        }
    }

    m_current = node;
    m_board = board;
    m_zug = zug;
    markChanged();
    // Runs after m_board holds the new position, which the test compares against.
    repetitionTest(node);
    return true;
}

bool NotationModel::replaceMove(TBaum* following, const TZug& zugIn)
{
    // Replays the rest of the game after the replaced move on the new
    // position; any move that no longer fits puts everything back.
    const TFischerInfo* fi = FischerInfo();
    std::vector<std::pair<TBaum*, TZug>> backup;

    TSchachbrett board = m_board;
    TZug state = m_zug;
    TZug replaced = state;
    MakeMove(board, replaced, zugIn.FromSq, zugIn.ToSq, zugIn.Promotion,
             IsChess960Castling(zugIn.CastleKind), fi);
    backup.emplace_back(following, following->zug);
    const TZug& old = following->zug;
    // The new disambiguation bits with the old move's start and end markers; the old annotations
    // no longer apply to a different move.
    replaced.NotationFlags = (replaced.NotationFlags & (kFlagFromFile | kFlagFromRank)) |
                             (old.NotationFlags & (kFlagStartMarker | kFlagEndMarker));
    if (detail::sideToMoveInCheck(board, replaced)) replaced.NotationFlags |= kFlagCheck;
    replaced.MoveAssessment = 0;
    replaced.PositionNag = 0;
    replaced.PrefixNag = 0;
    // Later moves whose from-square turns out empty are moved to start here.
    const Square newTarget = replaced.ToSq;
    following->zug = replaced;

    struct Work {
        TBaum* node;
        CompactBoard board;
        TZug state;
    };
    std::vector<Work> work;
    // Each work item holds the first node of a line, the board before it and the state before it,
    // so every variation is checked from the position before the move it replaces.
    if (following->next) work.push_back({following->next, detail::compact(board), replaced});
    bool fromFixed = false;
    bool ok = true;
    while (ok && !work.empty()) {
        Work w = work.back();
        work.pop_back();
        TSchachbrett b;
        detail::expand(w.board, b);
        TZug st = w.state;
        for (TBaum* n = w.node; n; n = n->next) {
            for (MoveLine* v = n->variations; v; v = v->next)
                if (v->first) work.push_back({v->first, detail::compact(b), st});
            TZug test = st;
            test.FromSq = n->zug.FromSq;
            test.ToSq = n->zug.ToSq;
            test.CastleKind = n->zug.CastleKind;
            // The first recorded move whose from-square is empty on the new board is taken as a
            // move of the replaced piece: replacing Ng1-f3 by Ng1-h3 turns a later f3-g5 into
            // h3-g5. This happens only once across the whole remaining tree.
            if (!fromFixed && b[test.FromSq] == kEmpty) {
                test.FromSq = newTarget;
                fromFixed = true;
            }
            // One illegal move anywhere stops the whole walk, since ok ends the outer loop too.
            if (!IsLegalMove(b, test, fi)) {
                ok = false;
                break;
            }
            backup.emplace_back(n, n->zug);
            TZug made = st;
            MakeMove(b, made, test.FromSq, test.ToSq, n->zug.Promotion,
                     IsChess960Castling(test.CastleKind), fi);
            made.NotationFlags = (made.NotationFlags & (kFlagFromFile | kFlagFromRank)) |
                                 (n->zug.NotationFlags & (kFlagStartMarker | kFlagEndMarker));
            if (detail::sideToMoveInCheck(b, made))
                made.NotationFlags |= (n->zug.NotationFlags & kFlagMate) ? kFlagMate : kFlagCheck;
            // Unlike the replaced move itself, replayed moves keep their annotations.
            made.MoveAssessment = n->zug.MoveAssessment;
            made.PositionNag = n->zug.PositionNag;
            made.PrefixNag = n->zug.PrefixNag;
            n->zug = made;
            st = made;
        }
    }
    if (!ok) {
        // Every node changed so far, the replaced move included, gets its old record back, so the
        // tree is as before.
        for (auto it = backup.rbegin(); it != backup.rend(); ++it)
            it->first->zug = it->second;
        return false;
    }
    recomputeCurrentPosition();
    markChanged();
    return true;
}

void NotationModel::repetitionTest(const TBaum* added)
{
    // Walks back over reversible moves, taking each back on a running board.
    // A position reached by an irreversible move can still repeat later, so
    // each node's position is compared before its move ends the walk.
    const TZug& now = added->zug;
    TSchachbrett run = m_board;
    int occurrences = 1;
    int visited = 0;
    bool ranOff = false;
    const TBaum* n = added;
    auto samePosition = [&](const TZug& z) {
        // run is the position after the node being looked at, and z that node's record, so the
        // state fields compare like with like.
        return run == m_board && z.CastleRights == now.CastleRights && z.EpSquare == now.EpSquare &&
               z.SideToMove == now.SideToMove;
    };
    while (true) {
        if (!n) {
            ranOff = true;
            break;
        }
        const TZug& z = n->zug;
        if (n != added && samePosition(z) && ++occurrences >= 3) break;
        const bool irreversible = z.EpCaptureSq != 0 || z.CastleKind != Castling::None ||
                                  z.Captured != 0 || z.Promotion != 0 ||
                                  std::abs(run[z.ToSq]) == kPawn;
        if (irreversible) break;
        // Takes the move back: run becomes the position after the real previous move.
        run[z.FromSq] = run[z.ToSq];
        run[z.ToSq] = kEmpty;
        // 100 reversible plies in a row, the added move included, fire the fifty-move callback.
        if (++visited >= 100) break;
        n = realPrevious(n);
    }
    // Having walked past the first move, run is the start position, which no node stands for, so
    // it is compared with startZug here.
    if (ranOff && occurrences < 3) {
        const TZug& s = m_partie.startZug;
        if (run == m_board && s.CastleRights == now.CastleRights && s.EpSquare == now.EpSquare &&
            s.SideToMove == now.SideToMove)
            ++occurrences;
    }
    if (occurrences >= 3 && On3Repetition) On3Repetition();
    if (visited >= 100 && On50MovesRule) On50MovesRule();
}

// --- Navigation ---------------------------------------------------------------

bool NotationModel::Back()
{
    if (!m_current) return false;
    // At the first move realPrevious gives null, the start position.
    m_current = const_cast<TBaum*>(realPrevious(m_current));
    recomputeCurrentPosition();
    fireMoveChange(false);
    return true;
}

bool NotationModel::Forward()
{
    TBaum* target = m_current ? m_current->next : (m_root ? m_root->first : nullptr);
    if (!target) {
        if (!m_current) return false;
        // End of a variation: continue with the next move number of the text,
        // which is where the reader's eye goes next.
        ensureText();
        // textPos is 1-based, so this is the index just after the current move's text.
        std::size_t i = static_cast<std::size_t>(m_current->textPos - 1 + m_current->textLen);
        while (i < m_text.size()) {
            const char c = m_text[i];
            if (c == '{') {
                const std::size_t close = m_text.find('}', i);
                // An unclosed comment leaves no move number to find.
                if (close == std::string::npos) return false;
                i = close + 1;
                continue;
            }
            if (c == '.') break;
            ++i;
        }
        if (i >= m_text.size()) return false;
        // The 1-based position of the full stop of the next move number; the method reports false
        // even after the jump, and the beep signals it.
        if (SelectMoveAt(static_cast<int>(i) + 1)) {
            if (onBeep) onBeep();
            fireMoveChange(false);
        }
        return false;
    }
    int index = 0;
    // The chooser is asked only when the next move has variations; otherwise index 0 plays the
    // main move.
    if (target->variations && chooseVariation) {
        // As in AddMove: nothing is kept across the question.
        const Question q = forwardQuestion();
        index = chooseVariation(q.items);
        if (m_revision != q.revision) return false;
    }
    return forwardTo(index);
}

NotationModel::Question NotationModel::forwardQuestion() const
{
    Question q;
    const TBaum* target = followingMove();
    if (target && target->variations) q.items = alternativesAt(target);
    q.revision = m_revision;
    return q;
}

bool NotationModel::ForwardAnswered(int index, std::uint64_t revision)
{
    if (revision != m_revision || !followingMove()) return false;
    return forwardTo(index);
}

bool NotationModel::forwardTo(int index)
{
    TBaum* target = followingMove();
    // Index 0 is the main move, 1 the first variation with a move, and so on; an index past the
    // last variation plays the main move.
    if (!target || index < 0) return false;
    if (index > 0) {
        int k = 1;
        for (MoveLine* v = target->variations; v; v = v->next) {
            if (!v->first) continue;
            if (k++ == index) {
                target = v->first;
                break;
            }
        }
    }
    // Only one move further, so it is replayed on the current board instead of rebuilding from the
    // start.
    detail::replayMove(m_board, target->zug, FischerInfo());
    m_current = target;
    m_zug = target->zug;
    fireMoveChange(true);
    return true;
}

bool NotationModel::BackToBranch()
{
    if (!m_current) return false;
    // The tree's own prev link, so that inside a variation the walk stops at
    // the replaced move, whose variations make it the branch.
    const TBaum* n = m_current->prev;
    // Stops at the first node that has variations or at the first move of the main line. With
    // variation b3 on a3 and current b5, it stops at a3, and the current move becomes a2, the
    // position before the branch.
    while (n && n->prev && !n->variations)
        n = n->prev;
    // Without a branch the walk ends at the start of the game.
    m_current = const_cast<TBaum*>(n ? realPrevious(n) : nullptr);
    recomputeCurrentPosition();
    invalidateText();
    fireMoveChange(false);
    return true;
}

bool NotationModel::ForwardToBranch()
{
    TBaum* n = m_current ? m_current->next : (m_root ? m_root->first : nullptr);
    if (!n) return false;
    detail::replayMove(m_board, n->zug, FischerInfo());
    // The next move is played first, then moves while the one after them has no variations, so the
    // walk stops just before a branch or at the end of the line.
    while (n->next && !n->next->variations) {
        n = n->next;
        detail::replayMove(m_board, n->zug, FischerInfo());
    }
    m_current = n;
    m_zug = n->zug;
    fireMoveChange(false);
    return true;
}

bool NotationModel::First()
{
    // False when there are no moves or the start is already the current position.
    if (!hasMoves() || !m_current) return false;
    m_current = nullptr;
    recomputeCurrentPosition();
    fireMoveChange(false);
    return true;
}

bool NotationModel::Last()
{
    if (!hasMoves()) return false;
    // Goes to the end of the main line even from inside a variation.
    TBaum* n = m_root->first;
    while (n->next)
        n = n->next;
    m_current = n;
    recomputeCurrentPosition();
    fireMoveChange(false);
    return true;
}

bool NotationModel::IsAtEnd() const
{
    if (!hasMoves()) return true;
    // True at the end of a variation as well as at the end of the main line; false at the start of
    // a game with moves.
    return m_current && !m_current->next;
}

bool NotationModel::WhiteToMove() const
{
    return m_zug.SideToMove == 1;
}

bool NotationModel::WhiteToMoveAtEnd() const
{
    if (!hasMoves()) return m_partie.startZug.SideToMove == 1;
    const TBaum* n = m_root->first;
    while (n->next)
        n = n->next;
    // A node's SideToMove is the side to move after its move.
    return n->zug.SideToMove == 1;
}

std::string NotationModel::NextMoveNumberText() const
{
    // The ply of the current move plus one: with base 0 after White's first move, ply 2 gives
    // "1...".
    const int ply = m_current ? plyOf(m_current, basePly(m_partie)) : basePly(m_partie);
    return numberPrefix(ply + 1);
}

int NotationModel::CurrentMovePosition()
{
    if (!m_current) return -1;
    ensureText();
    // -1 at the start; otherwise the 1-based position, valid only after ensureText.
    return m_current->textPos;
}

// --- Comments and annotations ---------------------------------------------------

std::string NotationModel::GetComment() const
{
    const std::string& c = m_current ? m_current->comment : m_partie.preGameComment;
    // Comments are stored with their braces; one outer pair is removed.
    if (c.size() >= 2 && c.front() == '{' && c.back() == '}') return c.substr(1, c.size() - 2);
    return c;
}

void NotationModel::SetComment(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size() + 2);
    for (char c : text) {
        // Braces are dropped and line breaks become blanks, so the stored comment is one brace
        // pair on one line: "  good {move}\n" becomes "{good move}".
        if (c == '{' || c == '}') continue;
        clean += (c == '\r' || c == '\n') ? ' ' : c;
    }
    const auto first = clean.find_first_not_of(" \t");
    const auto last = clean.find_last_not_of(" \t");
    clean = first == std::string::npos ? std::string() : clean.substr(first, last - first + 1);
    // An empty or blank text stores an empty string, which removes the comment.
    if (!clean.empty()) clean = "{" + clean + "}";
    (m_current ? m_current->comment : m_partie.preGameComment) = std::move(clean);
    // Marks the game changed even when the text is the same as before.
    markChanged();
}

void NotationModel::MarkMate()
{
    // Only a move recorded as check can be marked mate; check is replaced, not added to.
    if (!m_current || !(m_current->zug.NotationFlags & kFlagCheck)) return;
    m_current->zug.NotationFlags = (m_current->zug.NotationFlags & ~kFlagCheck) | kFlagMate;
    m_zug = m_current->zug;
    // Only the text is invalidated; the game is not marked changed.
    invalidateText();
}

// Sets one annotation field of the current move, or clears it when the
// value is none of its kind.
template <typename Field, typename Value>
void NotationModel::annotate(Field TZug::*field, Value value, bool valid)
{
    if (!m_current) return;
    m_current->zug.*field = valid ? static_cast<Field>(value) : Field{0};
    // m_zug mirrors the current move's record, so it is updated with it.
    m_zug = m_current->zug;
    markChanged();
}

void NotationModel::setMoveAssessment(std::int32_t code)
{
    // Only codes 1..6 from kAssessments are kept; anything else clears the assessment.
    annotate(&TZug::MoveAssessment, code, !AssessmentSymbol(code).empty());
}

void NotationModel::setPositionNag(std::uint8_t nag)
{
    // A prefix NAG such as 140 is no position NAG, so passing it here clears the field.
    annotate(&TZug::PositionNag, nag, IsPositionNag(nag));
}

void NotationModel::setPrefixNag(std::uint8_t nag)
{
    annotate(&TZug::PrefixNag, nag, IsPrefixNag(nag));
}

bool NotationModel::mainLineHasVariations() const
{
    // Only the main line's own nodes are checked; a variation nested inside a variation is found
    // only through its main line parent.
    for (const TBaum* n = m_root ? m_root->first : nullptr; n; n = n->next)
        if (n->variations) return true;
    return false;
}

} // namespace qv::chess
