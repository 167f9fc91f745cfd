#pragma once
// An ordered list of owned items with a filtered view: the view shows some of
// the items in an order of its own, which moves and replacements keep. The
// items stay where they are allocated, so pointers to them stay valid until
// they are removed or replaced. Which items the view shows is the owner's
// rule (a group, a date): the owner tells the list through add, show and
// hide, and keeps the item's own flag in step.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

template <typename Item> class FilteredList {
public:
    int count() const { return int(m_items.size()); }
    int visibleCount() const { return int(m_view.size()); }

    // From 0; std::out_of_range on a bad index.
    Item* at(int i) const {
        if (i < 0 || i >= count())
            throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
        return m_items[size_t(i)].get();
    }
    Item* visibleAt(int i) const {
        if (i < 0 || i >= visibleCount())
            throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
        return m_view[size_t(i)];
    }

    // -1 when the item is not in the list (or not in the view).
    int indexOf(const Item* item) const {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].get() == item)
                return int(i);
        return -1;
    }
    int visibleIndexOf(const Item* item) const {
        const auto it = std::find(m_view.begin(), m_view.end(), item);
        return it == m_view.end() ? -1 : int(it - m_view.begin());
    }

    template <typename Pred> int countIf(Pred pred) const {
        return int(std::count_if(m_items.begin(), m_items.end(),
                                 [&](const auto& item) { return pred(*item); }));
    }
    template <typename Pred> int visibleCountIf(Pred pred) const {
        return int(std::count_if(m_view.begin(), m_view.end(),
                                 [&](const Item* item) { return pred(*item); }));
    }
    template <typename Fn> void forEach(Fn fn) const {
        for (const auto& item : m_items)
            fn(*item);
    }
    template <typename Fn> void forEachVisible(Fn fn) const {
        for (Item* item : m_view)
            fn(*item);
    }

    // Appends Item, shown last in the view when Shown; returns its position.
    int add(std::unique_ptr<Item> item, bool shown) {
        Item* p = item.get();
        m_items.push_back(std::move(item));
        if (shown)
            m_view.push_back(p);
        return count() - 1;
    }

    // Fresh takes Old's place, and Old's place in the view when both are
    // shown (a fresh item shown where Old was hidden goes last); Old is
    // freed. Null, with nothing changed, when Old is not in the list.
    Item* replace(const Item* old, std::unique_ptr<Item> fresh, bool shown) {
        const int i = indexOf(old);
        if (i < 0 || !fresh)
            return nullptr;
        Item* p = fresh.get();
        const int v = visibleIndexOf(old);
        if (v >= 0) {
            m_view.erase(m_view.begin() + v);
            if (shown)
                m_view.insert(m_view.begin() + v, p);
        } else if (shown) {
            m_view.push_back(p);
        }
        m_items[size_t(i)] = std::move(fresh);
        return p;
    }

    void remove(const Item* item) {
        const int v = visibleIndexOf(item);
        if (v >= 0)
            m_view.erase(m_view.begin() + v);
        const int i = indexOf(item);
        if (i >= 0)
            m_items.erase(m_items.begin() + i);
    }

    // Removes, from the end, every item of the view that Pred accepts.
    template <typename Pred> void removeVisibleIf(Pred pred) {
        for (int i = count() - 1; i >= 0; --i) {
            Item* item = m_items[size_t(i)].get();
            if (visibleIndexOf(item) >= 0 && pred(*item))
                remove(item);
        }
    }

    // Item goes to To's position, and in the view to To's place there when
    // both are shown.
    void move(const Item* item, const Item* to) {
        const int from = indexOf(item);
        const int target = indexOf(to);
        if (from < 0 || target < 0 || from == target)
            return;
        moveWithin(m_items, from, target);
        const int vFrom = visibleIndexOf(item);
        const int vTo = visibleIndexOf(to);
        if (vFrom >= 0 && vTo >= 0)
            moveWithin(m_view, vFrom, vTo);
    }

    // A newly shown item goes last in the view.
    void show(Item* item) {
        if (visibleIndexOf(item) < 0)
            m_view.push_back(item);
    }
    void hide(const Item* item) {
        const int v = visibleIndexOf(item);
        if (v >= 0)
            m_view.erase(m_view.begin() + v);
    }

    void clear() {
        m_view.clear();
        m_items.clear();
    }

    // Every item, handed to the caller; the list is left empty.
    std::vector<std::unique_ptr<Item>> releaseAll() {
        m_view.clear();
        return std::exchange(m_items, {});
    }

    // The list becomes Items, in their order. The view shows the items that
    // Shown accepts: first those of ViewOrder, in that order (what it showed
    // before), then the others in list order.
    template <typename Pred>
    void setAll(std::vector<std::unique_ptr<Item>> items, const std::vector<const Item*>& viewOrder,
                Pred shown) {
        m_view.clear();
        m_items = std::move(items);
        std::unordered_map<const Item*, Item*> present;
        for (const auto& item : m_items)
            present.emplace(item.get(), item.get());
        std::unordered_set<const Item*> placed;
        for (const Item* item : viewOrder) {
            const auto it = present.find(item);
            if (it != present.end() && shown(*item) && placed.insert(item).second)
                m_view.push_back(it->second);
        }
        for (const auto& item : m_items) {
            if (shown(*item) && placed.insert(item.get()).second)
                m_view.push_back(item.get());
        }
    }

private:
    template <typename Vec> static void moveWithin(Vec& v, int from, int to) {
        auto item = std::move(v[size_t(from)]);
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, std::move(item));
    }

    std::vector<std::unique_ptr<Item>> m_items;
    std::vector<Item*> m_view; // not owning
};
