#!/bin/bash
# Perft speed of `qvtool perft` beside Debian's stockfish (`go perft`, one
# thread) on the same positions, in the same run.
#   bench/perft_vs_stockfish.sh [path/to/qvtool] [path/to/stockfish]
# Speeds are nodes per CPU second (user + system), so a busy machine slows
# both alike. Stockfish's start (loading its network) is measured with a
# depth-1 run and taken off; the depths are large enough that this start is
# under 5 % of stockfish's time (the last column; a row above 5 % is marked
# with "!"), since at smaller depths the correction is as large as the
# figure it corrects. A run takes about six minutes on two cores.
set -eu
QVTOOL=${1:-build/bin/qvtool}
STOCKFISH=${2:-/usr/games/stockfish}

TIMEFORMAT='%3U %3S'
cpu_seconds() { awk '{ print $1 + $2 }' "$1"; }

run_stockfish() { # chess960 fen depth
    {
        echo "setoption name Threads value 1"
        [ "$1" = 1 ] && echo "setoption name UCI_Chess960 value true"
        echo "position fen $2"
        echo "go perft $3"
        echo "isready"
        # keep stdin open until the count is printed
        while :; do sleep 0.05; [ -s "$tmp" ] && grep -q readyok "$tmp" && break; done
        echo quit
    } | "$STOCKFISH" >"$tmp" 2>/dev/null
    grep "Nodes searched" "$tmp" | awk '{print $3}'
}

tmp=$(mktemp)
trap 'rm -f "$tmp" "$tmp".*' EXIT

printf "%-12s %5s %12s %10s %10s %7s %7s\n" position depth nodes "qv Mn/s" "sf Mn/s" ratio "start"
while IFS='|' read -r name c960 depth fen; do
    [ -z "$name" ] && continue
    flag=""; [ "$c960" = 1 ] && flag="--960"
    { time "$QVTOOL" perft $flag "$fen" "$depth" >"$tmp.qv"; } 2>"$tmp.tq"
    qv=$(cat "$tmp.qv")
    : >"$tmp"
    { time run_stockfish "$c960" "$fen" "$depth" >"$tmp.sf"; } 2>"$tmp.ts"
    sf=$(cat "$tmp.sf")
    : >"$tmp"
    { time run_stockfish "$c960" "$fen" 1 >/dev/null; } 2>"$tmp.t0"
    [ "$qv" = "$sf" ] || echo "COUNT MISMATCH for $name: qvtool $qv, stockfish $sf" >&2
    awk -v n="$name" -v d="$depth" -v nodes="$qv" -v tq="$(cpu_seconds "$tmp.tq")" \
        -v ts="$(cpu_seconds "$tmp.ts")" -v t0="$(cpu_seconds "$tmp.t0")" 'BEGIN {
        ts -= t0;
        q = nodes / tq / 1e6; s = nodes / ts / 1e6;
        share = 100 * t0 / (ts + t0);
        printf "%-12s %5d %12d %10.1f %10.1f %7.2f %6.1f%%%s\n", n, d, nodes, q, s, q / s, share,
               share > 5 ? " !" : "" }'
done <<'POSITIONS'
start|0|7|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
kiwipete|0|6|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
pos3|0|8|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1
pos4|0|6|r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1
pos5|0|6|rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8
pos6|0|6|r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10
960_start|1|7|bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1
960_midgame|1|6|bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9
POSITIONS
