#pragma once
// Live views over the repeated children of one element: the items are the
// host's child elements bearing the item name, in document order, whatever
// stands between them. Nothing is cached, so a view never goes stale.
#include "portmessages/xmlbind/Node.h"

#include <QString>
#include <iterator>
#include <pugixml.hpp>

namespace xmlbind {

// Untyped part shared by element lists and text lists.
class ItemList {
public:
    ItemList() = default;
    ItemList(pugi::xml_node host, const char* itemName) : host_(host), itemName_(itemName) {}

    int Count() const;
    void Clear() const;
    void Delete(int index) const;
    // Removes `item` when it is one of the items; returns its former index or -1.
    int Remove(pugi::xml_node item) const;

    pugi::xml_node host() const { return host_; }
    const char* itemName() const { return itemName_; }

protected:
    pugi::xml_node itemAt(int index) const;   // raises on an index outside 0..Count-1
    pugi::xml_node append() const;
    pugi::xml_node insertAt(int index) const; // 0..Count; Count appends

private:
    mutable pugi::xml_node host_; // a handle: changing the tree leaves the view itself as it was
    const char* itemName_ = "";
};

// List of complex items viewed as binding class T.
template <class T>
class NodeList : public ItemList {
public:
    using ItemList::ItemList;

    T Items(int index) const { return T(itemAt(index)); }
    T operator[](int index) const { return Items(index); }
    T Add() const { return T(append()); }
    T Insert(int index) const { return T(insertAt(index)); }
    int Remove(const T& item) const { return ItemList::Remove(item.xmlNode()); }

    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = T;
        iterator() = default;
        iterator(pugi::xml_node n, const char* name) : node_(n), name_(name) {}
        T operator*() const { return T(node_); }
        iterator& operator++() { node_ = node_.next_sibling(name_); return *this; }
        iterator operator++(int) { iterator old = *this; ++*this; return old; }
        bool operator==(const iterator& o) const { return node_ == o.node_; }
    private:
        pugi::xml_node node_;
        const char* name_ = "";
    };
    iterator begin() const { return iterator(host() ? host().child(itemName()) : pugi::xml_node(), itemName()); }
    iterator end() const { return iterator(pugi::xml_node(), itemName()); }
};

// List of simple items: each item is read and written as text.
class TextList : public ItemList {
public:
    using ItemList::ItemList;

    QString Items(int index) const { return Node::textOf(itemAt(index)); }
    QString operator[](int index) const { return Items(index); }
    Node Add(const QString& text) const;
    Node Insert(int index, const QString& text) const;
};

// An element that is itself the list of its children named `itemName`.
template <class T>
class ElementListNode : public Node, public NodeList<T> {
public:
    ElementListNode() = default;
    ElementListNode(pugi::xml_node node, const char* itemName) : Node(node), NodeList<T>(node, itemName) {}
    using NodeList<T>::Remove;
};

// An element that is itself the list of its simple children named `itemName`.
class TextListNode : public Node, public TextList {
public:
    TextListNode() = default;
    TextListNode(pugi::xml_node node, const char* itemName) : Node(node), TextList(node, itemName) {}
};

} // namespace xmlbind
