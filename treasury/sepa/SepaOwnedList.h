#pragma once
// The owning lists of the SEPA object tree: entries appended as unique_ptr,
// handed back as plain pointers for filling, freed with the list.
#include <memory>
#include <vector>

template <class T>
class SepaOwnedList {
public:
    T* Append(std::unique_ptr<T> entry)
    {
        items_.push_back(std::move(entry));
        return items_.back().get();
    }
    T* Entry(int index) const { return items_.at(index).get(); }
    int Count() const { return int(items_.size()); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};
