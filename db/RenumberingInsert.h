#pragma once
// Saving a row that takes the next free number of its table. Two users may compute the same
// number at once: the unique key refuses the second insert, that row takes the number after the
// highest one and the insert runs again, a bounded number of times.
#include <functional>

#include "db/Error.h"

namespace db {

// The duplicate-key refusal of a primary or unique key constraint (by status code).
inline bool isDuplicateKey(const Error& e) { return e.hasCode(codes::kUniqueKey); }

struct RenumberingInsert {
    int attempts = 2;                            // inserts tried in all
    std::function<void()> insert;                // runs the insert and commits
    std::function<bool()> renumber;              // gives the row the highest number + 1; false: it cannot
    std::function<void(const Error&)> refused;   // after each refused insert (roll back)
    // After a refused insert of a row already renumbered: another user took the new number too.
    // A save that succeeds after renumbering, or the first refusal of the row's own number, never
    // runs it, so the user is told only of a real failure.
    std::function<void(const Error&)> refusedRenumbered;

    // Runs the insert, renumbering first when asked. Returns once saved; throws the error of
    // the last attempt, or at once any error that is not a duplicate key.
    void run(bool renumberFirst = false) const
    {
        bool renumbered = renumberFirst && renumber && renumber();
        for (int attempt = 1;; ++attempt) {
            try {
                insert();
                return;
            } catch (const Error& e) {
                if (!isDuplicateKey(e)) throw;
                if (refused) refused(e);
                if (renumbered && refusedRenumbered) refusedRenumbered(e);
                if (attempt >= attempts || !renumber || !renumber()) throw;
                renumbered = true;
            }
        }
    }
};

} // namespace db
