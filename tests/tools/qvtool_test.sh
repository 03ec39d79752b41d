#!/usr/bin/env bash
# qvtool from the outside, as users' scripts call it.
#  - analyse: the chosen move with its promotion piece, the closing
#    "bestmove" line in coordinate form, and a principal variation that ends
#    with the mate, for positions whose only mate is a knight promotion.
#  - store check and dump: the data-root form (--datadir, as sync and move
#    take it), the older store-folder form, and a refusal where a bare
#    folder could be either.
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

((failures == 0)) || exit 1
echo "qvtool: all cases passed"
