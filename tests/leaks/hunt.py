"""Measuring what an operation leaves behind: the interpreter's total
reference count (a debug build's sys.gettotalrefcount) and its count of
allocated memory blocks, over repeated calls.

The first rounds warm up what grows once and then stays (interned names,
method and code caches, free lists); after them every round of calls must
leave both counts where they were. A leak of one reference or one block per
call grows every measured round by the number of calls, while a one-off
change in the interpreter's caches does not, so a leak is growth in every
measured round, as CPython's own reference leak hunt judges it; a total
that shrinks in every round is a reference released once too often.

Before every reading the interpreter's type attribute cache is emptied, as
CPython's hunt does too: it keeps alive the name of each recent lookup, and
C code that looks an attribute up by a C string (the import machinery
reading a module spec, among others) makes that name afresh on every call.
Which of those names stay held depends on where the string hashes fall, so
without this a re-import measured a few blocks more or fewer per round, now
and then more in every round. A row that still grows in every round is
measured once more, over more rounds, and fails only if it grows in every
one of those too: a leak grows every time, chance does not.
"""

import array
import gc
import sys

WARMUP_ROUNDS = 3
MEASURED_ROUNDS = 4
# The second measurement of a row the first one found growing.
REMEASURED_ROUNDS = 8
CALLS = 25

HAVE_REFCOUNT = hasattr(sys, "gettotalrefcount")


def expecting(operation, error):
    """operation as a call that must raise exactly `error` (or nothing, when
    error is None): a table row that stopped reaching its error path would
    otherwise measure some other path without a word."""
    if error is None:
        return operation

    def run():
        try:
            operation()
        except BaseException as raised:  # noqa: B036 - compared right below
            if type(raised) is not error:
                raise AssertionError(f"raised {type(raised).__name__}, expected {error.__name__}") from raised
        else:
            raise AssertionError(f"did not raise {error.__name__}")

    return run


def growth(operation, calls=CALLS, measured_rounds=MEASURED_ROUNDS):
    """Per measured round, (references, blocks) gained over `calls` calls.

    Every round holds the same objects while it reads the counts (the
    previous round's readings), and the deltas go into arrays of machine
    integers, not int objects, so that the reading itself leaves no trace. With the collector's own runs held off, whatever
    a round makes stays in the youngest generation, so collecting that one
    alone frees the round's garbage cycles: a full collection of a test
    session's objects costs a debug interpreter far more than the calls."""
    rounds = WARMUP_ROUNDS + measured_rounds
    clear_type_cache = sys._clear_type_cache
    references = array.array("q", bytes(8 * rounds))
    blocks = array.array("q", bytes(8 * rounds))
    enabled = gc.isenabled()
    gc.collect()
    _refill_free_lists()
    gc.disable()
    try:
        clear_type_cache()
        references_before = sys.gettotalrefcount()
        blocks_before = sys.getallocatedblocks()
        for index in range(rounds):
            for _ in range(calls):
                operation()
            gc.collect(0)
            clear_type_cache()
            references_after = sys.gettotalrefcount()
            blocks_after = sys.getallocatedblocks()
            references[index] = references_after - references_before
            blocks[index] = blocks_after - blocks_before
            references_before = references_after
            blocks_before = blocks_after
    finally:
        if enabled:
            gc.enable()
    return list(zip(references[WARMUP_ROUNDS:], blocks[WARMUP_ROUNDS:]))


def _refill_free_lists():
    """A full collection empties the interpreter's free lists of lists and
    dicts. One made by calling its type (`list()`) is a new block that goes
    onto the free list when it dies, so until the list is full again every
    such call looks like a block that was never freed."""
    made = [list() for _ in range(_FREE_LIST_ROOM)], [dict() for _ in range(_FREE_LIST_ROOM)]
    del made


# More than either free list holds (80 each, in 3.11 to 3.13).
_FREE_LIST_ROOM = 200


def leaked(deltas):
    """What changed the same way in every measured round: 'references' and
    'blocks' for growth, 'references released' for a total that shrank (a
    reference given up that was never owned, on its way to freeing a live
    object; or a module built without the debug interpreter's reference
    counting, whose releases the total never sees). Empty when nothing did."""
    kinds = []
    if all(references > 0 for references, _ in deltas):
        kinds.append("references")
    if all(blocks > 0 for _, blocks in deltas):
        kinds.append("blocks")
    if all(references < 0 for references, _ in deltas):
        kinds.append("references released")
    return kinds


def assert_no_leak(operation, error=None, calls=CALLS):
    operation = expecting(operation, error)
    deltas = growth(operation, calls)
    if not leaked(deltas):
        return
    again = growth(operation, calls, REMEASURED_ROUNDS)
    kinds = leaked(again)
    assert not kinds, (
        f"{' and '.join(kinds)} in every round of {calls} calls, measured twice: (references, blocks) {deltas}, "
        f"then {again}"
    )
