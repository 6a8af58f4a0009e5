#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the benchmark table of tools/run-benchmarks: each figure, the limit or the peer
measured in the same run, their ratio, the target and whether it was met, and for a
ratio taken round by round the middle half of its rounds.

usage: benchmark_table.py RESULTS_DIR PROGRAM...  (the programs whose JSON results to read)
Exit code 0 when every figure meets its target, 1 when one does not."""

import json
import os
import sys

results_dir = sys.argv[1]
ran = sys.argv[2:]


def load(program):
    """The benchmark entries of one program by their name without the run options
    (iterations:8, manual_time, ...); None when the program left no readable JSON."""
    path = os.path.join(results_dir, program + ".json")
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    entries = {}
    for entry in data.get("benchmarks", []):
        parts = [p for p in entry.get("run_name", entry["name"]).split("/")
                 if ":" not in p and p not in ("manual_time", "real_time")]
        entries.setdefault("/".join(parts), []).append(entry)
    return entries


data = {program: load(program) for program in ran}

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
COUNTER_UNITS = {"ms": ("time", 1e-3), "MiB": ("memory", 1024.0 ** 2), "MB": ("memory", 1024.0 ** 2),
                 "B": ("bytes", 1.0), "MBps": ("rate", 1024.0 ** 2), "x": ("ratio", 1.0)}


class Missing(Exception):
    pass


def runs(program, bench):
    entries = data.get(program)
    if entries is None:
        raise Missing(program + " did not run" if program not in ran else program + " left no results")
    found = entries.get(bench)
    if not found:
        raise Missing(bench + " not in " + program)
    for entry in found:
        if entry.get("error_occurred"):
            raise Missing(bench + ": " + entry.get("error_message", "error"))
    # Repetitions give a median; a benchmark listed twice (run alternately) is averaged.
    medians = [e for e in found if e.get("aggregate_name") == "median"]
    return medians or [e for e in found if e.get("run_type", "iteration") == "iteration"]


def mean(values):
    return sum(values) / len(values)


def time_of(program, bench):
    return ("time", mean([e["real_time"] * TIME_UNITS[e.get("time_unit", "ns")] for e in runs(program, bench)]))


def rate_of(program, bench):
    return ("rate", mean([e["bytes_per_second"] for e in runs(program, bench)]))


def counter(program, bench, name, unit):
    kind, scale = COUNTER_UNITS[unit]
    values = [e[name] for e in runs(program, bench) if name in e]
    if not values:
        raise Missing(bench + " has no counter " + name)
    return (kind, mean(values) * scale)


def fixed(kind, value):
    return lambda: (kind, value)


def three_figures(x):
    return "%.0f" % x if x >= 100 else "%.1f" % x if x >= 10 else "%.2f" % x


def show(quantity):
    kind, value = quantity
    if kind == "time":
        for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
            if value >= scale:
                return "%s %s" % (three_figures(value / scale), unit)
        return "%s ns" % three_figures(value / 1e-9)
    if kind == "memory":
        return "%.2f MiB" % (value / 1024.0 ** 2)
    if kind == "bytes":
        return "%d B" % round(value)
    if kind == "rate":
        if value >= 10 * 1024.0 ** 3:
            return "%s GiB/s" % three_figures(value / 1024.0 ** 3)
        return "%s MiB/s" % three_figures(value / 1024.0 ** 2)
    return three_figures(value)


def row(program, figure, value, peer=None, peer_name="", target=None, ratio=None, spread=None):
    """target: (operator, bound) on value / peer, or None for a figure shown for
    information. ratio: the ratio as the benchmark measured it (the median of its pairs,
    say), instead of value / peer. spread: the first and third quartiles of the ratios of
    its rounds."""
    return dict(program=program, figure=figure, value=value, peer=peer, peer_name=peer_name, target=target,
                ratio=ratio, spread=spread)


def rounds(program, bench, name="ratio"):
    """The ratio a benchmark took round by round (interleaved_rounds.h), and the middle
    half of its rounds, for row()'s ratio and spread."""
    return (lambda: counter(program, bench, name, "x"),
            lambda: (counter(program, bench, name + "_lo", "x")[1], counter(program, bench, name + "_hi", "x")[1]))


def ms(program, bench, name):
    return lambda: counter(program, bench, name, "ms")


T, C, D = "terminal_bench", "convert_bench", "directory_bench"
TERM_FIRST = "BM_FirstScreenThroughTerminal"
TERM_KEYS = "BM_KeyBytesAgainstFloor"
TERM_BURST = "BM_KeyBurst"
TERM_MC = "BM_MidnightCommanderKeys"
CO, COPY = "copy_bench", "BM_CopyKeyAgainstCp"
MO, SELL, RENAME = "move_bench", "BM_SellAgainstCpRm", "BM_SellRenameAgainstMv"


def large_area_peaks():
    """The real program's peak memory while it opens the 100,000-file area, against the limit."""
    def peak(arg, name):
        return lambda: counter(D, "BM_LargeDirectoryPeakMemory/%d" % arg, name, "MiB")

    def added():
        return ("memory", peak(0, "open_peak_rss_MiB")()[1] - peak(0, "rest_peak_rss_MiB")()[1])

    limit = fixed("memory", 6 * 1024.0 ** 2)
    return [
        row(D, "Peak memory after opening 100,000 files", peak(0, "open_peak_rss_MiB"), limit, "limit", ("<=", 1.0)),
        row(D, "  of which opening the area adds", added),
        row(D, "  after leaving and opening them again", peak(0, "again_peak_rss_MiB"), limit, "limit", ("<=", 1.0)),
        row(D, "  list file found without case", peak(1, "open_peak_rss_MiB"), limit, "limit", ("<=", 1.0)),
        row(D, "  the same, opened again", peak(1, "again_peak_rss_MiB"), limit, "limit", ("<=", 1.0)),
    ]


# How the names on disk are spelt (bench/name_spelling.h), the last argument of the
# benchmarks that look names up.
AS_LISTED, LOWER, MIXED = 0, 1, 2
SPELLINGS = ((AS_LISTED, "names as listed"), (LOWER, "lower-case names"), (MIXED, "mixed-case names"))
FIRST_SAMPLE = TERM_FIRST + "/0/%d" % LOWER
KEYS_SHORT, KEYS_LONG = TERM_KEYS + "/0", TERM_KEYS + "/1"
MC_SHORT, MC_LONG = TERM_MC + "/0", TERM_MC + "/1"


def first_screen_row(figure, areas, spelling):
    """Start-up against the tiny ncurses program on the same board, the harness's own
    cost (a bare program started the same way) taken off both."""
    bench = "%s/%d/%d" % (TERM_FIRST, areas, spelling)
    ratio, spread = rounds(T, bench)
    return row(T, figure, ms(T, bench, "first_screen_net_ms"), ms(T, bench, "reference_net_ms"), "tiny ncurses",
               ("<=", 1.2), ratio, spread)


def key_bytes(bench, name):
    return lambda: counter(T, bench, name, "B")


def key_rows(figure, bench, key, mc_bench=None, mc_key=None, limit=None):
    """A key's bytes against mc's for the same key on the same directory, against a limit
    and against the floor; the first of these that is there carries the figure."""
    value = key_bytes(bench, key + "_bytes")
    found = []
    if mc_bench is not None:
        found.append(row(T, figure, value, key_bytes(mc_bench, mc_key + "_bytes"), "mc", ("<=", 1.0)))
    if limit is not None:
        found.append(row(T, "  against a limit" if found else figure, value, fixed("bytes", limit), "limit",
                         ("<=", 1.0)))
    found.append(row(T, "  against the floor", value, key_bytes(bench, key + "_floor_bytes"), "floor"))
    return found


ROWS = [
    row(T, "First directory screen, terminal (median of 30)", ms(T, FIRST_SAMPLE, "first_screen_ms"),
        fixed("time", 8e-3), "limit", ("<", 1.0)),
    first_screen_row("  against a tiny ncurses program, 4 areas (sample board)", 0, LOWER),
    first_screen_row("  the same, 4 areas, mixed-case names", 4, MIXED),
    first_screen_row("  the same, 500 areas, names as listed (upper case)", 500, AS_LISTED),
    first_screen_row("  the same, 500 areas, lower-case names", 500, LOWER),
    first_screen_row("  the same, 500 areas, mixed-case names", 500, MIXED),
    row(T, "  harness taken off: a bare program's start", ms(T, FIRST_SAMPLE, "harness_ms")),
    row(T, "  the tiny ncurses program with the harness", ms(T, FIRST_SAMPLE, "reference_first_screen_ms")),
    row(T, "Peak resident memory at rest", lambda: counter(T, FIRST_SAMPLE, "peak_rss_MiB", "MiB"),
        fixed("memory", 5 * 1024.0 ** 2), "limit", ("<", 1.0)),
    row(T, "  against a tiny ncurses program", lambda: counter(T, FIRST_SAMPLE, "peak_rss_MiB", "MiB"),
        lambda: counter(T, FIRST_SAMPLE, "reference_peak_rss_MiB", "MiB"), "tiny ncurses"),
    row(T, "Peak resident memory on a file menu", lambda: counter(T, KEYS_SHORT, "file_menu_peak_rss_MiB", "MiB")),
    row(T, "Down on the directory menu, terminal", ms(T, FIRST_SAMPLE, "menu_down_ms")),
    row(T, "Down on the file menu, terminal", ms(T, KEYS_SHORT, "down_ms")),
    # Bytes a key costs, on the same list as Midnight Commander's panel on the same
    # directory (the median of five Downs, then PgDn, for both); the floor is the least
    # any program could send for the cells that changed.
    *key_rows("Bytes for Down on the file menu, sample board's short list", KEYS_SHORT, "down", MC_SHORT, "mc_down",
              160),
    # PgDn and Enter: no more than the ncurses renderer sent before (208 B, 1767 B).
    *key_rows("Bytes for PgDn, the same list", KEYS_SHORT, "pgdn", MC_SHORT, "mc_pgdn", 208),
    *key_rows("Bytes for Enter (file menu screen)", KEYS_SHORT, "enter", limit=1767),
    *key_rows("Bytes for Down on the file menu, 150-entry list", KEYS_LONG, "down", MC_LONG, "mc_down"),
    *key_rows("Bytes for PgDn, the same list", KEYS_LONG, "pgdn", MC_LONG, "mc_pgdn"),
    *key_rows("Bytes for 100 Downs at once, the same list", TERM_BURST, "burst", MC_LONG, "mc_burst"),
    row(T, "Bytes for Down on the directory menu", key_bytes(KEYS_SHORT, "menu_down_bytes"),
        key_bytes(KEYS_SHORT, "menu_down_floor_bytes"), "floor"),
    row("startup_bench", "First directory screen, memory console",
        lambda: time_of("startup_bench", "BM_FirstDirectoryScreen")),
    row("startup_bench", "Cursor move with redraw, memory console", lambda: time_of("startup_bench", "BM_CursorMove")),
]
# LoadList against the tight floor of the same work (bench/area_floor.h), round by round;
# lower-case names on disk at every size, and at 20,000 files each spelling.
LIST = "list_bench"


def load_list_row(figure, files, spelling, target):
    bench = "BM_LoadList/%d/%d" % (files, spelling)
    ratio, spread = rounds(LIST, bench)
    return row(LIST, figure, ms(LIST, bench, "load_ms"), ms(LIST, bench, "floor_ms"), "tight floor", target, ratio,
               spread)


ROWS += [
    load_list_row("LoadList, 512 lines, 20,000 files, lower-case names", 20000, LOWER, ("<=", 1.5)),
    load_list_row("  names on disk as listed (upper case)", 20000, AS_LISTED, ("<=", 1.5)),
    load_list_row("  mixed-case names", 20000, MIXED, ("<=", 1.5)),
]
for files in (2500, 5000, 10000, 40000, 100000):
    ROWS.append(load_list_row("  %s files, lower-case names" % format(files, ","), files, LOWER,
                              ("<=", 1.5) if files >= 40000 else None))
# Enter through the real binary (a fresh run each round), its harness (a key's round trip
# through the terminal) taken off, against the tight floor of opening the area.
ENTER = "enter_bench"
for files in (2500, 20000, 100000):
    for spelling, names in ((LOWER, "lower-case"), (AS_LISTED, "upper-case")):
        bench = "BM_EnterThroughTheBinary/%d/%d" % (files, spelling)
        ratio, spread = rounds(ENTER, bench)
        figure = ("Enter, real binary, 512-line list, %s files, %s names" if spelling == LOWER else
                  "  the same, %s files, %s names (as listed)") % (format(files, ","), names)
        ROWS.append(row(ENTER, figure, ms(ENTER, bench, "enter_net_ms"), ms(ENTER, bench, "floor_ms"), "tight floor",
                        ("<=", 1.2), ratio, spread))
ROWS += [
    row(ENTER, "  harness taken off: a key's round trip", ms(ENTER, "BM_EnterThroughTheBinary/2500/1", "harness_ms")),
    row(ENTER, "  Enter at 100,000 files with the harness", ms(ENTER, "BM_EnterThroughTheBinary/100000/1", "enter_ms")),
]
ROWS += [
    # The real command on a terminal, in rounds with its peers; ratios are throughput
    # (the peer's time over ours, medians of the rounds): above 1 is faster.
    row(CO, "C (copy) of 1 GiB in the page cache, terminal", lambda: counter(CO, COPY, "copy_key_ms", "ms"),
        lambda: counter(CO, COPY, "cp_sync_ms", "ms"), "cp + sync", (">=", 0.95),
        lambda: counter(CO, COPY, "throughput_to_cp_sync", "x")),
    row(CO, "  against cp alone (no flush)", lambda: counter(CO, COPY, "copy_key_ms", "ms"),
        lambda: counter(CO, COPY, "cp_ms", "ms"), "cp", (">=", 0.95),
        lambda: counter(CO, COPY, "throughput_to_cp", "x")),
    row(CO, "  CopyFile alone (no screen)", lambda: counter(CO, COPY, "copyfile_alone_ms", "ms")),
    row(CO, "  bytes sent to the terminal", lambda: counter(CO, COPY, "terminal_bytes", "B")),
    # Within one file system a Sell is a rename: against mv, time over time.
    row(MO, "Sell of 1 GiB, one file system (a rename), terminal", lambda: counter(MO, RENAME, "sell_ms", "ms"),
        lambda: counter(MO, RENAME, "mv_ms", "ms"), "mv", ("<=", 1.5)),
    row(MO, "  bytes sent to the terminal", lambda: counter(MO, RENAME, "terminal_bytes", "B")),
    row(MO, "Sell of 1 GiB across file systems (a copy), terminal", lambda: counter(MO, SELL, "sell_ms", "ms"),
        lambda: counter(MO, SELL, "cp_sync_rm_ms", "ms"), "cp + sync + rm", (">=", 0.95),
        lambda: counter(MO, SELL, "throughput_to_cp_sync_rm", "x")),
    row(MO, "  against cp + rm (no flush)", lambda: counter(MO, SELL, "sell_ms", "ms"),
        lambda: counter(MO, SELL, "cp_rm_ms", "ms"), "cp + rm", (">=", 0.95),
        lambda: counter(MO, SELL, "throughput_to_cp_rm", "x")),
    row(MO, "  bytes sent to the terminal", lambda: counter(MO, SELL, "terminal_bytes", "B")),
    row("save_bench", "SaveList, 512 lines, in place with its pending copy", lambda: time_of("save_bench", "BM_SaveList512"),
        lambda: time_of("save_bench", "BM_InPlaceWriteFloor"), "the bytes twice, flushed", ("<=", 2.0)),
    row("save_bench", "  after another program appended a line", lambda: time_of("save_bench", "BM_SaveList512AfterAnAppend"),
        lambda: time_of("save_bench", "BM_InPlaceWriteFloor"), "the bytes twice, flushed", ("<=", 2.0)),
    # The same two on node a of the MooseFS lab against the local disk, both measured in
    # one run of tools/cluster/bench (make bench-cluster).
    row("save_bench.local", "SaveList, 512 lines, local disk", lambda: time_of("save_bench.local", "BM_SaveList512"),
        lambda: time_of("save_bench.local", "BM_InPlaceWriteFloor"), "the bytes twice, flushed", ("<=", 2.0)),
    row("save_bench.mfs", "SaveList, 512 lines, on MooseFS (the lab's node a)",
        lambda: time_of("save_bench.mfs", "BM_SaveList512"), lambda: time_of("save_bench.local", "BM_SaveList512"),
        "local disk"),
    row("save_bench.mfs", "  against the floor there", lambda: time_of("save_bench.mfs", "BM_SaveList512"),
        lambda: time_of("save_bench.mfs", "BM_InPlaceWriteFloor"), "the bytes twice, flushed"),
    row("move_bench.local", "Sell of 1 GiB, one file system (a rename), local disk",
        lambda: counter("move_bench.local", RENAME, "sell_ms", "ms"),
        lambda: counter("move_bench.local", RENAME, "mv_ms", "ms"), "mv", ("<=", 1.5)),
    row("move_bench.mfs", "Sell of 1 GiB, one file system (a rename), on MooseFS",
        lambda: counter("move_bench.mfs", RENAME, "sell_ms", "ms"),
        lambda: counter("move_bench.local", RENAME, "sell_ms", "ms"), "local disk"),
    row("move_bench.mfs", "  against mv there", lambda: counter("move_bench.mfs", RENAME, "sell_ms", "ms"),
        lambda: counter("move_bench.mfs", RENAME, "mv_ms", "ms"), "mv"),
    row("find_bench", "FirstMatchingLine, one 512-line list",
        lambda: rate_of("find_bench", "BM_FirstMatchingLineOneList")),
]
# Find through the real binary, round by round with grep over the same files.
FIND = "find_bench"
for lines in (512, 64):
    for spelling, names in SPELLINGS:
        bench = "BM_FindThroughTheBinary/%d/%d" % (lines, spelling)
        ratio, spread = rounds(FIND, bench)
        figure = ("Find (text absent), real binary, 500 lists of %d lines, %s" if spelling == AS_LISTED else
                  "  the same, %s") % ((lines, names) if spelling == AS_LISTED else (names,))
        ROWS.append(row(FIND, figure, ms(FIND, bench, "find_ms"), ms(FIND, bench, "grep_ms"), "grep -il", ("<=", 0.8),
                        ratio, spread))
# irx2qlt on each generated input against its own floor (its output, already in memory,
# written to the same kind of file), on two processors and on one; and against cat of
# its input, for information.
CONVERT_INPUTS = (("board_lists", "lists as boards keep them"), ("plain_lists", "the same lists plain (no codes)"),
                  ("code_dense_lists", "code-dense lists (two or three codes a line)"),
                  ("every_run_length", "runs of every length, 1 to 255"),
                  ("long_run_separators", "separators made of long runs"), ("coded_indents", "indents made of runs"),
                  ("short_lines", "short lines (0 to 8 characters)"),
                  ("long_lines", "long lines (200 to 600 characters)"),
                  ("back_to_back_codes", "lines of nothing but short runs"))
for name, description in CONVERT_INPUTS:
    both, one = "BM_Convert/" + name, "BM_Convert/%s/one_processor" % name
    ratio, spread = rounds(C, both, "ratio_to_floor")
    one_ratio, one_spread = rounds(C, one, "ratio_to_floor")
    cat_ratio, cat_spread = rounds(C, both, "ratio_to_cat")
    ROWS += [
        row(C, "irx2qlt, " + description, ms(C, both, "convert_ms"), ms(C, both, "floor_ms"), "floor", ("<=", 1.3), ratio,
            spread),
        row(C, "  on one processor", ms(C, one, "convert_ms"), ms(C, one, "floor_ms"), "floor", ("<=", 1.5), one_ratio,
            one_spread),
        row(C, "  against cat of its input", ms(C, both, "convert_ms"), ms(C, both, "cat_ms"), "cat", None, cat_ratio,
            cat_spread),
    ]


def convert_peak():
    """The converter's largest peak memory over the inputs."""
    return ("memory", max(counter(C, bench, "peak_rss_MB", "MB")[1] for bench in
                          ["BM_Convert/" + name + way for name, _ in CONVERT_INPUTS for way in ("", "/one_processor")]))


ROWS += [
    row(C, "irx2qlt peak memory, the most over the inputs", convert_peak, fixed("memory", 10 * 1024.0 ** 2),
        "limit", ("<=", 1.0)),
    row(D, "Opening 100,000 files (LoadList), list as on disk",
        lambda: counter(D, "BM_OpenLargeDirectory/0", "open_ms", "ms"),
        lambda: counter(D, "BM_OpenLargeDirectory/0", "floor_ms", "ms"), "tight floor", ("<=", 1.2)),
    row(D, "  list file found without case", lambda: counter(D, "BM_OpenLargeDirectory/1", "open_ms", "ms"),
        lambda: counter(D, "BM_OpenLargeDirectory/1", "floor_ms", "ms"), "tight floor", ("<=", 1.2)),
    row(D, "  through the menus (Enter to the file menu's first key)",
        lambda: counter(D, "BM_OpenLargeDirectoryThroughTheMenus/0", "again_open_ms", "ms")),
    row(D, "  the same, the first time, list file found without case",
        lambda: counter(D, "BM_OpenLargeDirectoryThroughTheMenus/1", "first_open_ms", "ms")),
    *large_area_peaks(),
    row("directory_bench", "DirectoryTable match, 20,000 files",
        lambda: time_of("directory_bench", "BM_DirectoryTableMatch"),
        lambda: time_of("directory_bench", "BM_ReaddirAndStatFloor"), "tight floor"),
    # The cron jobs' commands over a 500-area board: the walk (readdir + stat of every
    # file) is the peer; reading every directory's names and every list is the floor.
    row("batch_bench", "quaylot import, every area of 500, 100 uploads",
        lambda: time_of("batch_bench", "BM_QuaylotImportEveryArea"),
        lambda: time_of("batch_bench", "BM_WalkWithStat"), "walk", ("<=", 10.0)),
    row("batch_bench", "  against the floor", lambda: time_of("batch_bench", "BM_QuaylotImportEveryArea"),
        lambda: time_of("batch_bench", "BM_DirectoriesAndListsFloor"), "readdir + lists"),
    row("batch_bench", "quaylot prune --missing, 500 areas, nothing missing",
        lambda: time_of("batch_bench", "BM_QuaylotPruneNothingMissing"),
        lambda: time_of("batch_bench", "BM_WalkWithStat"), "walk", ("<=", 3.0)),
    row("batch_bench", "  against the floor", lambda: time_of("batch_bench", "BM_QuaylotPruneNothingMissing"),
        lambda: time_of("batch_bench", "BM_DirectoriesAndListsFloor"), "readdir + lists"),
    row("batch_bench", "  100 lists with an entry to take out (written, flushed)",
        lambda: time_of("batch_bench", "BM_QuaylotPruneMissing"),
        lambda: time_of("batch_bench", "BM_WalkWithStat"), "walk"),
    row("directory_bench", "TextReader, 500 lists of 512 lines",
        lambda: time_of("directory_bench", "BM_TextReaderAllLists"),
        lambda: time_of("directory_bench", "BM_ReadAllListsFloor"), "read whole"),
]

# quaylot check and import through the real binary, round by round with their peers on
# the same tree, in every spelling of the names on disk.
BOARD = "board_bench"
for spelling, names in SPELLINGS:
    bench = "BM_QuaylotCheck/%d" % spelling
    ratio, spread = rounds(BOARD, bench)
    ROWS.append(row(BOARD, "quaylot check, 500 areas, 20,000 files, " + names if spelling == AS_LISTED else "  " + names,
                    ms(BOARD, bench, "check_ms"), ms(BOARD, bench, "walk_jdupes_ms"), "walk + jdupes -r", ("<=", 1.2),
                    ratio, spread))
ROWS += [
    row(BOARD, "  bare walk (readdir + stat)", ms(BOARD, "BM_QuaylotCheck/%d" % LOWER, "walk_ms")),
    row(BOARD, "  jdupes -r", ms(BOARD, "BM_QuaylotCheck/%d" % LOWER, "jdupes_ms")),
]
for spelling, names in SPELLINGS:
    bench = "BM_QuaylotImport/%d" % spelling
    ratio, spread = rounds(BOARD, bench)
    ROWS.append(row(BOARD, "quaylot import, 100 ZIPs with FILE_ID.DIZ, " + names if spelling == AS_LISTED else
                    "  " + names, ms(BOARD, bench, "import_ms"), ms(BOARD, bench, "unzip_ms"), "one unzip -p",
                    ("<=", 2.0), ratio, spread))

# Benchmarks of programs that no row knows yet still show, for information.
mapped_programs = {r["program"] for r in ROWS}
for program in ran:
    if program in mapped_programs or data.get(program) is None:
        continue
    for bench in sorted(data[program]):
        ROWS.append(row(program, bench, lambda program=program, bench=bench: time_of(program, bench)))

table = [("Figure", "Value", "Limit or peer", "Ratio", "Target", "Result", "Middle half of rounds")]
failures = 0
for r in ROWS:
    if r["program"] not in ran:
        continue
    target = r["target"]
    target_text = "-" if target is None else "%s %gx" % target
    try:
        value = r["value"]()
        peer_text, ratio_text, result = "-", "-", "info"
        if r["peer"] is not None:
            peer = r["peer"]()
            peer_text = (r["peer_name"] + " " + show(peer)).strip()
            if r["ratio"] is not None:
                ratio = r["ratio"]()[1]
            else:
                ratio = value[1] / peer[1] if peer[1] else float("inf")
            ratio_text = "%.2f" % ratio
            if target is not None:
                op, bound = target
                met = {"<": ratio < bound, "<=": ratio <= bound, ">=": ratio >= bound}[op]
                result = "pass" if met else "FAIL"
        spread_text = ""
        if r["spread"] is not None:
            try:
                spread_text = "%.2f-%.2f" % r["spread"]()
            except Missing:
                pass
        table.append((r["figure"], show(value), peer_text, ratio_text, target_text, result, spread_text))
    except Missing as why:
        result = "info" if target is None else "FAIL"
        table.append((r["figure"], "missing", str(why), "-", target_text, result, ""))
    if table[-1][5] == "FAIL":
        failures += 1

widths = [max(len(line[i]) for line in table) for i in range(len(table[0]))]
numeric = {1, 3}
for n, line in enumerate(table):
    cells = [cell.rjust(widths[i]) if i in numeric and n > 0 else cell.ljust(widths[i]) for i, cell in enumerate(line)]
    print("  ".join(cells).rstrip())
    if n == 0:
        print("  ".join("-" * w for w in widths))
targets = sum(1 for line in table[1:] if line[4] != "-")
print()
if failures:
    print("%d of %d figures with a target missed it." % (failures, targets))
    sys.exit(1)
print("All %d figures with a target met it." % targets)
