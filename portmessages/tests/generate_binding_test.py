#!/usr/bin/env python3
"""The binding generator refuses faulty trees with a message naming the fault."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(__file__), "..", "bindings", "generate_binding.py")

HEAD = "variants A B\nbinding A module MA namespace na root R function GetR\nbinding B module MB namespace nb root R function -\n"


def run(tree, variant="A"):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "t.tree")
        with open(path, "w", encoding="utf-8") as f:
            f.write(tree)
        p = subprocess.run([sys.executable, GENERATOR, path, variant, os.path.join(d, "o.h"),
                            os.path.join(d, "o.cpp"), "x/o.h"], capture_output=True, text=True)
        header = open(os.path.join(d, "o.h"), encoding="utf-8").read() if p.returncode == 0 else ""
        return p.returncode, p.stderr, header


class GeneratorTest(unittest.TestCase):
    def test_variant_columns(self):
        tree = HEAD + "R\n    {root}.G  single  -\n    leaf  text\n{root}.G  node  -\n    x  text\n"
        code, err, header = run(tree, "A")
        self.assertEqual(code, 0, err)
        self.assertIn("TXMLRG RG() const", header)
        self.assertIn("TXMLR GetR(xmlbind::Document& document);", header)
        code, err, header = run(tree, "B")
        self.assertEqual(code, 0, err)
        self.assertNotIn("RG()", header)
        self.assertNotIn("GetR", header)

    def test_faults(self):
        cases = {
            "not told": HEAD + "R\n    g  single\n",
            "contains itself": HEAD + "R\n    g  single\ng\n    R  single\n",
            "never reached": HEAD + "R\n    x  text\nlost\n    y  text\n",
            "told twice": HEAD + "R\n    x  text\nR\n    y  text\n",
            "columns": HEAD + "R\n    x  text text text\n",
            "bad child line": HEAD + "R\n    x  number\n",
            "no identifier": HEAD + "R\n    x-y  text\n",
            "variants line missing": "binding A module M namespace n root R function -\nR\n    x text\n",
        }
        for fault, tree in cases.items():
            code, err, _ = run(tree)
            self.assertNotEqual(code, 0, fault)
            self.assertIn(fault, err, fault)


if __name__ == "__main__":
    unittest.main()
