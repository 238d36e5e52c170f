"""Batch collision tests over many rectangles at once: korrin.collide.collide."""

from korrin.collide.collide import collide_list, collide_list_all, collide_pairs, collide_point_all

__all__ = ["collide_list", "collide_list_all", "collide_pairs", "collide_point_all"]
