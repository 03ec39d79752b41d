#!/usr/bin/env python3
"""Copies demo1's running games in a qvserver database until demo1 has N
games (moves included), for the first-sync benchmark and its fault runs.

    bench/make_games.py DB N
"""
import sqlite3
import sys

db, wanted = sys.argv[1], int(sys.argv[2])
con = sqlite3.connect(db)
cols = [r[1] for r in con.execute("PRAGMA table_info(games)") if r[1] != "id"]
models = [r[0] for r in con.execute(
    "SELECT id FROM games WHERE (white='demo1' OR black='demo1') AND end_state=0 AND plies>0")]
have = con.execute(
    "SELECT COUNT(*) FROM games WHERE white='demo1' OR black='demo1'").fetchone()[0]
if not models:
    sys.exit("no running game of demo1 to copy")
col_list = ",".join(cols)
for i in range(max(0, wanted - have)):
    src = models[i % len(models)]
    cur = con.execute(f"INSERT INTO games ({col_list}) SELECT {col_list} FROM games WHERE id=?",
                      (src,))
    con.execute(
        "INSERT INTO moves (game_id, ply, code, san, think, public, private, message, at) "
        "SELECT ?, ply, code, san, think, public, private, message, at FROM moves WHERE game_id=?",
        (cur.lastrowid, src))
con.commit()
