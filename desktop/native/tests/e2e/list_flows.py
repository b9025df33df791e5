"""Prints the flows of one end-to-end suite as Class.flow, separated by ";".

CMake registers a ctest entry for each, so they are exactly what unittest's own
loader would run for the whole suite. Run from this directory: list_flows.py <suite>.
"""
import sys
import unittest


def flow_ids(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from flow_ids(test)
        else:
            yield test.id().split(".", 1)[1]


if __name__ == "__main__":
    print(";".join(flow_ids(unittest.defaultTestLoader.loadTestsFromName(sys.argv[1]))))
