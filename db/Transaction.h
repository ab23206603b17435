#pragma once
// A database transaction; rolled back on destruction when still active.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace Firebird { class ITransaction; }

namespace db {

class Connection;
class Query;

// ReadCommittedLatest reads each row's latest version: a row another transaction is changing
// (an uncommitted insert among them) is waited for, or refused without wait, instead of read as
// last committed.
enum class Isolation { ReadCommitted, Snapshot, ReadCommittedLatest };

struct TransactionOptions {
    Isolation isolation = Isolation::ReadCommitted;
    bool readOnly = false;
    bool wait = true;
    int lockTimeoutSeconds = -1; // with wait: -1 waits forever
};

class Transaction {
public:
    explicit Transaction(Connection& connection, TransactionOptions options = {});
    Transaction(Connection& connection, Isolation isolation);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();          // implicit on first use
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool isActive() const { return tra_ != nullptr; }
    // Runs once when the work done so far ends: with true after a commit (also a retaining
    // one), with false after a rollback, also the one of the destructor or of a lost
    // connection. Work that lives outside the database (files) follows its rows this way.
    // Exceptions of a hook are swallowed; every hook runs.
    void onEnd(std::function<void(bool committed)> hook);

    Connection& connection() const { return *conn_; }
    Firebird::ITransaction* handle(); // starts when needed

private:
    friend class Connection;
    friend class Query;
    void attachQuery(Query* q);
    void detachQuery(Query* q);
    void closeCursors();
    void connectionClosing();
    void runEndHooks(bool committed);

    Connection* conn_;
    TransactionOptions options_;
    Firebird::ITransaction* tra_ = nullptr;
    struct Tracker;
    std::unique_ptr<Tracker> tracker_;
    std::vector<std::function<void(bool)>> endHooks_;
};

} // namespace db
