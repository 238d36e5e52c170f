"""Hypothesis profiles for the oracle. HYPOTHESIS_PROFILE picks one:

- default: a few hundred examples per test, derandomized, so that the
  ordinary suite stays fast and gives the same answer every run;
- ci: the long run `make oracle` makes (over 100,000 examples in all),
  still derandomized so that a CI failure reproduces;
- explore: random seeds and a large budget, for runs by hand that look for
  what the fixed seeds never reach (failures print a reproduce blob).
"""

import os

from hypothesis import HealthCheck, settings

COMMON = dict(deadline=None, print_blob=True, suppress_health_check=[HealthCheck.too_slow])

settings.register_profile("default", max_examples=50, derandomize=True, database=None, **COMMON)
settings.register_profile("ci", max_examples=2_600, derandomize=True, database=None, **COMMON)
settings.register_profile("explore", max_examples=50_000, **COMMON)
settings.load_profile(os.environ.get("HYPOTHESIS_PROFILE", "default"))


def pytest_collection_modifyitems(config, items):
    """ORACLE_SHARD=i/n keeps every n-th oracle test from the i-th, so that
    `make oracle` can share the long run among processes."""
    shard = os.environ.get("ORACLE_SHARD")
    if not shard:
        return
    index, count = map(int, shard.split("/"))
    here = os.path.dirname(os.path.abspath(__file__))
    mine = sorted(item.nodeid for item in items if str(item.path).startswith(here))
    keep = set(mine[index::count])
    dropped = [item for item in items if str(item.path).startswith(here) and item.nodeid not in keep]
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = [item for item in items if item not in dropped]
