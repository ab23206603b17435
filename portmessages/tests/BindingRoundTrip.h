/*
 * A node's visit() calls back into the visitor, which sets or compares leaves and descends through
 * single and list. No expected value is stored between the walks: both visitors derive it from the
 * leaf name and a running counter, so they must meet the same leaves in the same order. A run
 * therefore takes a new FillVisitor first and then a new CheckVisitor over the same content.
 */
#pragma once
// Walks a whole binding tree through its typed accessors: FillVisitor writes a
// distinct value into every leaf and two items into every list; CheckVisitor
// reads the same walk back and records every difference.
#include "portmessages/xmlbind/NodeList.h"

#include <QString>
#include <QStringList>

namespace roundtrip {

struct FillVisitor {
    int counter = 0;
    int leaves = 0;

    // The counter keeps texts distinct when a name repeats, so a first leaf named Ref starts with
    // Ref#1; the tail brings in non-ASCII and markup characters.
    QString next(const char* name) { return QStringLiteral("%1#%2 ñ&<").arg(QString::fromUtf8(name)).arg(++counter); }

    template <class Get, class Set>
    void text(const char* name, Get&&, Set&& set) { set(next(name)); ++leaves; }
    template <class T>
    void single(const char*, const T& node) { node.visit(*this); }
    template <class T>
    void list(const char*, const xmlbind::NodeList<T>& items)
    {
        items.Add().visit(*this);
        items.Add().visit(*this);
    }
    void texts(const char* name, const xmlbind::TextList& items)
    {
        items.Add(next(name));
        items.Add(next(name));
        leaves += 2;
    }
};

struct CheckVisitor {
    int counter = 0;
    int leaves = 0;
    QStringList differences;

    // Has to build the same text as FillVisitor::next, or the leaves all differ.
    QString next(const char* name) { return QStringLiteral("%1#%2 ñ&<").arg(QString::fromUtf8(name)).arg(++counter); }
    void expect(const char* name, const QString& want, const QString& got)
    {
        if (want != got)
            differences << QStringLiteral("%1: '%2' <> '%3'").arg(QString::fromUtf8(name), want, got);
    }

    template <class Get, class Set>
    void text(const char* name, Get&& get, Set&&) { expect(name, next(name), get()); ++leaves; }
    template <class T>
    void single(const char*, const T& node) { node.visit(*this); }
    template <class T>
    void list(const char* name, const xmlbind::NodeList<T>& items)
    {
        // Leaving early skips the counter steps FillVisitor took for this list, so later leaves
        // are reported as well; the first difference is the one to look at.
        if (items.Count() != 2) {
            differences << QStringLiteral("%1: %2 items").arg(QString::fromUtf8(name)).arg(items.Count());
            return;
        }
        items.Items(0).visit(*this);
        items.Items(1).visit(*this);
    }
    void texts(const char* name, const xmlbind::TextList& items)
    {
        if (items.Count() != 2) {
            differences << QStringLiteral("%1: %2 lines").arg(QString::fromUtf8(name)).arg(items.Count());
            return;
        }
        expect(name, next(name), items.Items(0));
        expect(name, next(name), items.Items(1));
        leaves += 2;
    }
};

} // namespace roundtrip
