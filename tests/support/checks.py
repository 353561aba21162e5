"""The one check harness of the Python tests: every check is counted, a
failing one is printed at once and the run goes on, and the summary line
gives the exit status (a run in which nothing passed fails as well: it
checked nothing).

Scripts that pass a Checks around make their own; the CLI scripts share the
module's one through check() and failures.
"""


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []

    def check(self, cond, what, detail=""):
        if cond:
            self.passed += 1
        else:
            self.failed.append(what)
            print("FAIL: %s%s" % (what, " " + detail if detail else ""), flush=True)
        return cond

    def equal(self, what, actual, expected):
        return self.check(actual == expected, what, "\n  expected %r\n  actual   %r" % (expected, actual))

    def summary(self, label=None):
        """Prints "N passed, N failed" and returns the exit status."""
        print("%s%d passed, %d failed" % (label + ": " if label else "", self.passed, len(self.failed)))
        return 0 if self.passed and not self.failed else 1


CHECKS = Checks()
check = CHECKS.check
failures = CHECKS.failed
