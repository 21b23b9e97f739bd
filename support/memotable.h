// MemoTable: the pieces a writer made once, each kept with what it was
// made for, so that the next use of the same key copies the piece instead
// of making it again. At most Room entries are kept: a piece made when
// the table is full serves its one use and goes. Entries are looked for
// one after another by the caller's test of an entry (a few dozen at
// most; a key given by a literal may be compared by its address first),
// and a kept entry stays where it is in memory.
//
//     struct Cell { const char *icon; int width; StrBuf html; };
//     MemoTable<Cell, 64> cells;
//     if (const Cell *c = cells.Find([&](const Cell &c) { return c.icon == icon; }))
//         out << c->html;
//     else
//         out << cells.Keep(MakeCell(icon))->html; // MakeCell: a std::unique_ptr<Cell>
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

template <class Entry, size_t Room> class MemoTable {
  public:
    // The first entry that match holds for, null when none.
    template <class Match> Entry *Find(const Match &match) const
    {
        for (const std::unique_ptr<Entry> &e : entries)
            if (match(*e))
                return e.get();
        return nullptr;
    }
    // As Find, and the entry found moves one place forward, so that the
    // entries asked for most come to stand first.
    template <class Match> Entry *FindRaising(const Match &match)
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (match(*entries[i])) {
                Entry *found = entries[i].get();
                if (i > 0)
                    std::swap(entries[i], entries[i - 1]);
                return found;
            }
        return nullptr;
    }
    bool Full() const { return entries.size() >= Room; }
    size_t Count() const { return entries.size(); }
    // Keeps entry while there is room. The entry either way: kept, or
    // held until the next Keep when the table is full.
    Entry *Keep(std::unique_ptr<Entry> entry)
    {
        if (Full()) {
            unkept = std::move(entry);
            return unkept.get();
        }
        if (entries.empty())
            entries.reserve(Room);
        entries.push_back(std::move(entry));
        return entries.back().get();
    }

  private:
    std::vector<std::unique_ptr<Entry>> entries;
    std::unique_ptr<Entry> unkept;
};
