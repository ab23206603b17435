/*
 * Finds, counts, adds and removes the children of a host element that bear one name, walking the
 * siblings anew on each call. Indexes count just those children: with children a, b, a, the item a
 * at index 1 is the third node. A list without a host counts as empty, but adding to it raises.
 */
#include "portmessages/xmlbind/NodeList.h"

#include "xml/XmlError.h"

namespace xmlbind {

namespace {

[[noreturn]] void indexError(int index, int count)
{
    throw XmlError(QStringLiteral("Índice de lista fuera de límites (%1); la lista tiene %2 elementos.").arg(index).arg(count));
}

void requireHost(pugi::xml_node host)
{
    if (!host)
        throw XmlError(QStringLiteral("Se ha intentado usar una lista XML sin nodo."));
}

} // namespace

int ItemList::Count() const
{
    int n = 0;
    if (host_)
        for (pugi::xml_node c = host_.child(itemName_); c; c = c.next_sibling(itemName_))
            ++n;
    return n;
}

pugi::xml_node ItemList::itemAt(int index) const
{
    // Each lookup starts at the first item, so a loop over indexes takes quadratic time; the
    // iterator steps between siblings.
    if (index >= 0 && host_) {
        int i = 0;
        for (pugi::xml_node c = host_.child(itemName_); c; c = c.next_sibling(itemName_), ++i)
            if (i == index)
                return c;
    }
    indexError(index, Count());
}

void ItemList::Clear() const
{
    if (!host_)
        return;
    // Searches from the host again each time, because a removed node can no longer lead to its
    // sibling.
    while (pugi::xml_node c = host_.child(itemName_))
        host_.remove_child(c);
}

void ItemList::Delete(int index) const { host_.remove_child(itemAt(index)); }

int ItemList::Remove(pugi::xml_node item) const
{
    int i = 0;
    if (host_)
        for (pugi::xml_node c = host_.child(itemName_); c; c = c.next_sibling(itemName_), ++i)
            if (c == item) {
                host_.remove_child(c);
                return i;
            }
    return -1;
}

pugi::xml_node ItemList::append() const
{
    requireHost(host_);
    return host_.append_child(itemName_);
}

pugi::xml_node ItemList::insertAt(int index) const
{
    requireHost(host_);
    const int count = Count();
    if (index < 0 || index > count)
        indexError(index, count);
    // No item stands at index Count, so the new element goes after the host's last child, whatever
    // its name.
    if (index == count)
        return host_.append_child(itemName_);
    return host_.insert_child_before(itemName_, itemAt(index));
}

Node TextList::Add(const QString& text) const
{
    Node item(append());
    item.setText(text);
    return item;
}

Node TextList::Insert(int index, const QString& text) const
{
    Node item(insertAt(index));
    item.setText(text);
    return item;
}

} // namespace xmlbind
