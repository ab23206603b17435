#!/usr/bin/env python3
"""Fails when two headers define a class or struct of the same qualified name.

Two different definitions of one name break the one-definition rule: the linked program mixes
their layouts. Only namespace scopes are followed; nested and local types are skipped.
"""
import re
import sys
from pathlib import Path

SKIP = {"build", ".git", "third_party", "external"}
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^[ \t]*#[^\n]*(?:\\\n[^\n]*)*'
                   r'|[A-Za-z_]\w*|::|[{};:<>=()]', re.S | re.M)


def definitions(text):
    """Yields the qualified names of the classes and structs defined at namespace scope."""
    toks = [t for t in TOKEN.findall(text) if not t.startswith(("//", "/*", '"', "'", "#"))
            and not t.lstrip().startswith("#")]
    scopes = []  # for each open brace: a namespace name, or None for any other brace
    pending_ns = None
    i = 0
    while i < len(toks):
        t = toks[i]
        if t == "namespace":
            j, name = i + 1, []
            while j < len(toks) and toks[j] not in ("{", ";", "="):
                if toks[j] != "::" and toks[j] != "inline":
                    name.append(toks[j])
                j += 1
            if j < len(toks) and toks[j] == "{":
                pending_ns = "::".join(name) or "(anonymous)"
            i = j
            continue
        if t == "{":
            scopes.append(pending_ns)
            pending_ns = None
        elif t == "}":
            if scopes:
                scopes.pop()
        elif t in ("struct", "class") and all(s is not None for s in scopes):
            prev = toks[i - 1] if i else ""
            if prev != "enum" and i + 2 < len(toks) and re.match(r"[A-Za-z_]", toks[i + 1]):
                j = i + 2
                if toks[j] == "final":
                    j += 1
                if toks[j] == "{" or toks[j] == ":":
                    if "(anonymous)" not in scopes:
                        yield "::".join([s for s in scopes] + [toks[i + 1]])
        i += 1


def main():
    top = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    seen = {}
    for h in sorted(top.rglob("*.h")):
        if SKIP & set(h.relative_to(top).parts):
            continue
        for name in set(definitions(h.read_text(encoding="utf-8", errors="replace"))):
            seen.setdefault(name, []).append(str(h.relative_to(top)))
    dup = {n: f for n, f in seen.items() if len(f) > 1}
    for n, f in sorted(dup.items()):
        print(f"{n} is defined in more than one header: {', '.join(f)}")
    return 1 if dup else 0


if __name__ == "__main__":
    sys.exit(main())
