#!/usr/bin/env python3
"""Writes the C++ binding of one variant of an XML element tree told in a .tree file.

Tree file (columns after a name give one value per variant, or one value for all):
    # comment
    variants <V1> [<V2> ...]
    binding <V> module <Module> namespace <ns> root <RootElement> function <GetName|->
    include <file>
    <element> [<form> ...]              form: node | - | textlist:<item> | elementlist:<item>
        <child> <kind> [<kind> ...]     kind: text | single | list | texts | -

"{root}" in a name stands for the variant's root element. Every element with
children is told once, in column 0, followed by its children, indented, in
document order; "-" leaves the element or child out of a variant. Class names
follow the element name: "TXML" + first letter in upper case + dots removed.
"""
import os
import re
import sys

KINDS = {"text", "single", "list", "texts", "-"}


class TreeError(Exception):
    pass


def ident(name):
    out = name.replace(".", "")
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", out):
        raise TreeError(f"element name {name!r} gives no identifier")
    return out[0].upper() + out[1:]


def klass(name):
    return "TXML" + ident(name)


class Element:
    def __init__(self, name, line, special=None, item=None):
        self.name, self.line, self.special, self.item = name, line, special, item
        self.children = []  # (name, kind, line)


def read_lines(path, depth=0):
    """Lines of the file with `include <file>` lines replaced by that file's lines."""
    if depth > 4:
        raise TreeError(f"{path}: includes nested too deep")
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            words = raw.split("#", 1)[0].split()
            if words[:1] == ["include"] and len(words) == 2:
                yield from read_lines(os.path.join(os.path.dirname(path), words[1]), depth + 1)
            else:
                yield path, number, raw


def column(values, index, count, where):
    if len(values) == 1:
        return values[0]
    if len(values) != count:
        raise TreeError(f"{where}: {len(values)} columns for {count} variants")
    return values[index]


def parse(top, variant):
    variants, header, elements, current = None, None, {}, None
    for path, number, raw in read_lines(top):
        text = raw.split("#", 1)[0].rstrip()
        if not text.strip():
            continue
        words = text.split()
        where = f"{path}:{number}"
        if words[0] == "variants":
            if variants is not None or len(words) < 2:
                raise TreeError(f"{where}: bad variants line")
            variants = words[1:]
            if variant not in variants:
                raise TreeError(f"{where}: variant {variant} not among {variants}")
            index = variants.index(variant)
            continue
        if variants is None:
            raise TreeError(f"{where}: variants line missing")
        if words[0] == "binding":
            keys = words[2::2]
            if len(words) != 10 or keys != ["module", "namespace", "root", "function"] or words[1] not in variants:
                raise TreeError(f"{where}: bad binding line")
            if words[1] == variant:
                header = {"module": words[3], "namespace": words[5], "root": words[7],
                          "function": None if words[9] == "-" else words[9]}
            current = None
        elif not text[0].isspace():
            if header is None:
                raise TreeError(f"{where}: element before the binding line of {variant}")
            name = words[0].replace("{root}", header["root"])
            form = column(words[1:] or ["node"], index, len(variants), where)
            if form == "-":
                current = False  # children of an element left out of this variant
                continue
            if name in elements:
                raise TreeError(f"{where}: element {name} told twice")
            special = item = None
            if form.startswith(("textlist:", "elementlist:")):
                special, item = form.split(":", 1)
            elif form != "node":
                raise TreeError(f"{where}: bad form {form}")
            current = elements[name] = Element(name, where, special, item)
        else:
            if current is None:
                raise TreeError(f"{where}: child outside an element")
            if len(words) < 2 or any(k not in KINDS for k in words[1:]):
                raise TreeError(f"{where}: bad child line")
            kind = column(words[1:], index, len(variants), where)
            if current is False or kind == "-":
                continue
            if current.special == "textlist":
                raise TreeError(f"{where}: a text list element has no other children")
            name = words[0].replace("{root}", header["root"])
            if any(c[0] == name for c in current.children):
                raise TreeError(f"{where}: child {name} told twice in {current.name}")
            current.children.append((name, kind, where))
    if header is None:
        raise TreeError(f"{top}: no binding line for {variant}")
    if header["root"] not in elements:
        raise TreeError(f"{top}: root {header['root']} not told")
    return header, elements


def order(header, elements):
    """Post-order from the root, so each class is complete before it is used."""
    done, seen, out = set(), set(), []

    def needs(e):
        if e.special == "elementlist":
            yield e.item, e.line
        for name, kind, where in e.children:
            if kind in ("single", "list"):
                yield name, where

    def walk(name, where):
        if name in done:
            return
        if name in seen:
            raise TreeError(f"{where}: element {name} contains itself")
        if name not in elements:
            raise TreeError(f"{where}: element {name} has children but is not told")
        seen.add(name)
        for child, w in needs(elements[name]):
            walk(child, w)
        done.add(name)
        out.append(elements[name])

    walk(header["root"], "root")
    unused = sorted(set(elements) - done)
    if unused:
        raise TreeError("elements told but never reached: " + ", ".join(unused))
    return out


def emit_class(e, root, lists):
    c = klass(e.name)
    lines = []
    if e.special == "textlist":
        base = "xmlbind::TextListNode"
        ctor = f"explicit {c}(pugi::xml_node node) : xmlbind::TextListNode(node, \"{e.item}\") {{}}"
    elif e.special == "elementlist":
        base = f"xmlbind::ElementListNode<{klass(e.item)}>"
        ctor = f"explicit {c}(pugi::xml_node node) : {base}(node, \"{e.item}\") {{}}"
    else:
        base = "xmlbind::Node"
        ctor = f"explicit {c}(pugi::xml_node node) : xmlbind::Node(node) {{}}"
    lines.append(f"class {c} : public {base} {{")
    lines.append("public:")
    lines.append(f"    static constexpr const char* kElementName = \"{e.name}\";")
    lines.append(f"    {c}() = default;")
    lines.append(f"    {ctor}")
    if e.name == root["root"]:
        lines.append(f"    // The document element, created when the document has none; another root raises.")
        lines.append(f"    static {c} bind(xmlbind::Document& document);")
    reads, writes, visits = [], [], []
    for name, kind, where in e.children:
        prop = ident(name)
        if kind == "text":
            reads.append(f"    QString {prop}() const {{ return childText(\"{name}\"); }}")
            writes.append(f"    void set{prop}(const QString& value) const {{ setChildText(\"{name}\", value); }}")
            visits.append(f"        v.text(\"{name}\", [this] {{ return {prop}(); }}, "
                          f"[this](const QString& s) {{ set{prop}(s); }});")
        elif kind == "single":
            reads.append(f"    {klass(name)} {prop}() const {{ return {klass(name)}(child(\"{name}\")); }}")
            visits.append(f"        v.single(\"{name}\", {prop}());")
        elif kind == "list":
            lc = klass(name) + "List"
            lists.add((lc, klass(name)))
            reads.append(f"    {lc} {prop}() const {{ return {lc}(xmlNode(), \"{name}\"); }}")
            visits.append(f"        v.list(\"{name}\", {prop}());")
        else:  # texts
            lc = "TXMLString_List"
            lists.add((lc, None))
            reads.append(f"    {lc} {prop}() const {{ return {lc}(xmlNode(), \"{name}\"); }}")
            visits.append(f"        v.texts(\"{name}\", {prop}());")
    if e.special == "textlist":
        visits.insert(0, f"        v.texts(\"{e.item}\", static_cast<const xmlbind::TextList&>(*this));")
    if e.special == "elementlist":
        visits.insert(0, f"        v.list(\"{e.item}\", static_cast<const xmlbind::NodeList<{klass(e.item)}>&>(*this));")
    lines += reads + writes
    lines.append("    // Calls the visitor for every child, in document order.")
    lines.append("    template <class Visitor> void visit(Visitor& v) const")
    lines.append("    {")
    lines += visits if visits else ["        (void)v;"]
    lines.append("    }")
    lines.append("};")
    lines.append(f"using I{c[1:]} = {c};")
    return lines


def generate(tree, variant, header_out, source_out, include):
    header, elements = parse(tree, variant)
    ordered = order(header, elements)
    ns, root = header["namespace"], header["root"]
    rc = klass(root)
    src = tree.replace("\\", "/").split("/")[-1]
    h = [f"// Generated from {src}; edit the tree file, not this one.",
         "#pragma once",
         "#include \"portmessages/xmlbind/Document.h\"",
         "#include \"portmessages/xmlbind/NodeList.h\"",
         "",
         "#include <QString>",
         "",
         f"namespace {ns} {{",
         ""]
    listed = {name for e in ordered for name, kind, _ in e.children if kind == "list"}
    if any(kind == "texts" for e in ordered for _, kind, _ in e.children):
        h += ["using TXMLString_List = xmlbind::TextList;", ""]
    lists = set()
    for e in ordered:
        h += emit_class(e, header, lists)
        if e.name in listed:
            lc = klass(e.name) + "List"
            h.append(f"using {lc} = xmlbind::NodeList<{klass(e.name)}>;")
            h.append(f"using I{lc[1:]} = {lc};")
        h.append("")
    if header["function"]:
        h.append(f"// The document element viewed as the root binding (see {rc}::bind).")
        h.append(f"{rc} {header['function']}(xmlbind::Document& document);")
        h.append("")
    h.append(f"}} // namespace {ns}")
    s = [f"// Generated from {src}; edit the tree file, not this one.",
         f"#include \"{include}\"",
         "",
         f"namespace {ns} {{",
         "",
         f"{rc} {rc}::bind(xmlbind::Document& document)",
         "{",
         f"    return {rc}(document.bindRoot(kElementName));",
         "}",
         ""]
    if header["function"]:
        s += [f"{rc} {header['function']}(xmlbind::Document& document)",
              "{",
              f"    return {rc}::bind(document);",
              "}",
              ""]
    s.append(f"}} // namespace {ns}")
    for path, lines in ((header_out, h), (source_out, s)):
        text = "\n".join(lines) + "\n"
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit("usage: generate_binding.py TREE VARIANT HEADER SOURCE INCLUDE")
    try:
        generate(*sys.argv[1:])
    except TreeError as e:
        sys.exit(f"generate_binding.py: {e}")
