#!/usr/bin/env bash
# qvtool from the outside, as users' scripts call it.
#  - analyse: the chosen move with its promotion piece, the closing
#    "bestmove" line in coordinate form, and a principal variation that ends
#    with the mate, for positions whose only mate is a knight promotion.
#  - store check and dump: the data-root form (--datadir, as sync and move
#    take it), the older store-folder form, and a refusal where a bare
#    folder could be either.
#  - pgn: games are read one at a time from the file (no trailing line
#    break, text before the first tags, an error in one game, a game too long
#    to be a game), and --rewrite writes each game back.
#
#   qvtool_test.sh QVTOOL QVSERVER
set -euo pipefail
qvtool=$1
qvserver=$2
work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n "$server" ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- analyse ---------------------------------------------------------------
# name | FEN | depth | move line | bestmove | last move text of the variation
analyse_cases=(
  "white knight promotion|rb6/kpP5/p7/8/8/8/8/7K w - - 0 1|4|move: C7 C8 N|bestmove c7c8n|c8=S#"
  "black knight promotion|7k/8/8/8/8/P7/KPp5/RB6 b - - 0 1|4|move: C2 C1 N|bestmove c2c1n|c1=S#"
  "knight promotion with capture|1r6/npP5/kp6/pp6/8/8/8/7K w - - 0 1|4|move: C7 B8 N|bestmove c7b8n|cxb8=S#"
  "mate in two ends the variation|k7/8/2K5/8/8/8/8/7R w - - 0 1|5|move: C6 B6|bestmove c6b6|Th8#"
  "queen promotion|7k/P7/8/8/8/8/8/K7 w - - 0 1|3|move: A7 A8 Q|bestmove a7a8q|"
  "no move when mated|7k/6Q1/6K1/8/8/8/8/8 b - - 0 1|3|move: none|bestmove (none)|"
)
for row in "${analyse_cases[@]}"; do
  IFS='|' read -r name fen depth move best last <<< "$row"
  out=$("$qvtool" analyse "$fen" "$depth") || { fail "$name: exit status $?"; continue; }
  grep -qxF "$move" <<< "$out" || fail "$name: no '$move' in: $out"
  [[ "$(tail -n 1 <<< "$out")" == "$best" ]] || fail "$name: last line is not '$best': $out"
  if [[ -n "$last" ]]; then
    san=$(sed -n 's/^pv-san: //p' <<< "$out")
    [[ "${san##* }" == "$last" ]] || fail "$name: variation '$san' does not end with '$last'"
    # The coordinate form has as many moves as the move text.
    pv=$(sed -n 's/^pv: //p' <<< "$out")
    [[ $(wc -w <<< "$pv") == $(wc -w <<< "$san") ]] || fail "$name: pv '$pv' against '$san'"
  fi
done
# English piece letters in the move text.
out=$("$qvtool" analyse --english "rb6/kpP5/p7/8/8/8/8/7K w - - 0 1" 2)
grep -qx 'pv-san: c8=N#' <<< "$out" || fail "English move text: $out"

# --- store ---------------------------------------------------------------
"$qvserver" --db "$work/s.db" --demo --port 0 > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q listening "$work/server.log" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log")
[[ -n "$port" ]] || { echo "FAIL: server did not start: $(cat "$work/server.log")" >&2; exit 1; }
echo demo1 > "$work/pw"
timeout 60 "$qvtool" sync --server "127.0.0.1:$port" --nick demo1 --password-file "$work/pw" \
  --datadir "$work/root" > /dev/null || { echo "FAIL: sync" >&2; exit 1; }

store="$work/root/data/schach.dat"
# name | arguments | expected exit status | text expected on stdout+stderr
store_cases=(
  "check by data root|check --datadir $work/root|0|$store: digest ok"
  "check by store folder|check $work/root/data|0|$store: digest ok"
  "check by bare data root|check $work/root|0|$store: digest ok"
  "dump by data root|dump --datadir $work/root|0|Own games: 5"
  "dump by store folder|dump $work/root/data|0|Own games: 5"
  "data root that is no folder|check --datadir $work/none|2|is not a directory"
  "missing folder argument|check --datadir|2|usage:"
  "unknown action|list --datadir $work/root|2|usage:"
  "empty data root|check --datadir $work/empty|1|no store file"
)
mkdir -p "$work/empty"
for row in "${store_cases[@]}"; do
  IFS='|' read -r name argv status text <<< "$row"
  # shellcheck disable=SC2086 # the arguments are words without spaces
  rc=0; out=$("$qvtool" store $argv 2>&1) || rc=$?
  [[ $rc == "$status" ]] || fail "$name: exit status $rc, not $status: $out"
  grep -qF -- "$text" <<< "$out" || fail "$name: no '$text' in: $out"
done

# A folder holding a store and a data root with one is ambiguous.
cp "$store" "$work/root/schach.dat"
rc=0; out=$("$qvtool" store check "$work/root" 2>&1) || rc=$?
[[ $rc == 2 ]] && grep -q -- '--datadir' <<< "$out" || fail "ambiguous folder accepted: $rc $out"
"$qvtool" store check --datadir "$work/root" > /dev/null || fail "--datadir refused beside a stray store"

# A damaged store is reported, not passed.
printf 'x' >> "$store"
rc=0; out=$("$qvtool" store check --datadir "$work/root" 2>&1) || rc=$?
[[ $rc == 1 ]] && grep -q 'digest mismatch' <<< "$out" || fail "damaged store: $rc $out"

# --- pgn -------------------------------------------------------------------
game() { printf '[Event "%s"]\n[White "%s"]\n[Black "b"]\n[Result "*"]\n\n%s *\n\n' "$1" "$2" "$3"; }
{ echo "prelude text"; game one w1 "1. e4 e5"; game two w2 "1. e4 d5 2. exd5 e5 3. dxe6 Ke7 4. Qh5"; } > "$work/a.pgn"
printf '%s' "$(game three w3 "1. d4 d5")" > "$work/noeol.pgn"
{ game bad w4 "1. e4 e4"; game good w5 "1. Nf3"; } > "$work/err.pgn"
# name | arguments | exit status | text expected in the output
pgn_cases=(
  "two games|$work/a.pgn|0|2 games, 0 errors"
  "last line without a line break|$work/noeol.pgn|0|1 games, 0 errors"
  "an illegal move|$work/err.pgn|1|1: w4 - b: Error reading moves."
  "the game after the error is read|$work/err.pgn|1|2 games, 1 errors"
  "missing file|$work/none.pgn|2|cannot open"
)
for row in "${pgn_cases[@]}"; do
  IFS='|' read -r name argv status text <<< "$row"
  rc=0; out=$("$qvtool" pgn $argv 2>&1) || rc=$?
  [[ $rc == "$status" ]] || fail "pgn $name: exit status $rc, not $status: $out"
  grep -qF -- "$text" <<< "$out" || fail "pgn $name: no '$text' in: $out"
done
out=$("$qvtool" pgn "$work/a.pgn" --rewrite 2>/dev/null)
[[ $(grep -c '^\[Event ' <<< "$out") == 2 ]] && grep -q 'Qh5' <<< "$out" ||
  fail "pgn --rewrite: $out"
# A "game" of 40 MB on one line is skipped without being held whole; the
# game after it is still read.
{ printf '[Event "huge"]\n\n'; head -c 41943040 /dev/zero | tr '\0' 'a'; printf '\n\n'
  game after w6 "1. c4"; } > "$work/huge.pgn"
rc=0; out=$("$qvtool" pgn "$work/huge.pgn" 2>&1) || rc=$?
[[ $rc == 1 ]] && grep -q '^1: game longer than 32 MB, skipped' <<< "$out" &&
  grep -q '2 games, 1 errors' <<< "$out" || fail "pgn huge game: $rc $out"
rm -f "$work/huge.pgn"

((failures == 0)) || exit 1
echo "qvtool: all cases passed"
