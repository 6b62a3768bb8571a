"""The build graph against the code: every subsystem library in
CMakeLists.txt (grix_subsystem(<name> DEPENDS ...)) must name, directly,
each subsystem whose headers its files include, and the graph must have no
cycle.  A missing link shows up only in a target that happens to lack the
library (a unit test, a fuzzer), long after the include was written."""
import os
import re
import unittest

from sandbox import SOURCE_DIR

SRC = os.path.join(SOURCE_DIR, "src")


def declared():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
        text = f.read()
    graph = {}
    for args in re.findall(r"^grix_subsystem\(([^)]*)\)", text, re.M):
        words = args.split()
        deps = []
        if "DEPENDS" in words:
            for w in words[words.index("DEPENDS") + 1:]:
                if w.isupper():
                    break
                deps.append(w)
        graph[words[0]] = set(deps)
    return graph


def included(subsystem):
    """{subsystem: first file including it} for the other subsystems that
    the files of src/<subsystem> include."""
    found = {}
    folder = os.path.join(SRC, subsystem)
    for name in sorted(os.listdir(folder)):
        if name == "main.cc" or not name.endswith((".h", ".cc")):
            continue
        with open(os.path.join(folder, name)) as f:
            for other in re.findall(r'^#include "([a-z0-9_]+)/', f.read(), re.M):
                if other != subsystem:
                    found.setdefault(other, name)
    return found


class BuildGraph(unittest.TestCase):
    def test_every_subsystem_is_a_library(self):
        folders = {d for d in os.listdir(SRC) if os.path.isdir(os.path.join(SRC, d))}
        self.assertEqual(set(declared()), folders)

    def test_includes_are_declared(self):
        graph = declared()
        for subsystem, deps in graph.items():
            for other, name in included(subsystem).items():
                self.assertIn(other, deps, "src/%s/%s includes %s/ but grix_%s does not link it"
                              % (subsystem, name, other, subsystem))

    def test_no_cycle(self):
        graph = declared()
        done, path = set(), []

        def visit(node):
            if node in path:
                self.fail("cycle: " + " -> ".join(path[path.index(node):] + [node]))
            if node in done:
                return
            path.append(node)
            for dep in sorted(graph.get(node, ())):
                visit(dep)
            path.pop()
            done.add(node)

        for node in sorted(graph):
            visit(node)


if __name__ == "__main__":
    unittest.main()
