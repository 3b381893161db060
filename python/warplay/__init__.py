# The War laboratory from Python. Everything lives in the compiled core,
# _warplay, whose docstring is the package's (help(warplay)); the types of
# its calls are in _warplay.pyi.

from ._warplay import (
    OUTCOMES,
    RETURN_ORDERS,
    SHORT_RULES,
    Game,
    Result,
    Rules,
    __doc__,
    __version__,
    all_deals,
    from_json,
    game_log,
    games,
    load_json,
    merge,
    result,
    shuffled_deck,
    usable_cpus,
)

__all__ = [
    "OUTCOMES",
    "RETURN_ORDERS",
    "SHORT_RULES",
    "Game",
    "Result",
    "Rules",
    "all_deals",
    "from_json",
    "game_log",
    "games",
    "load_json",
    "merge",
    "result",
    "shuffled_deck",
    "usable_cpus",
]
