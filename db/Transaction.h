#pragma once
// A database transaction; rolled back on destruction when still active.
#include <QString>
#include <memory>

namespace Firebird { class ITransaction; }

namespace db {

class Connection;
class Query;

enum class Isolation { ReadCommitted, Snapshot };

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

    Connection& connection() const { return *conn_; }
    Firebird::ITransaction* handle(); // starts when needed

private:
    friend class Connection;
    friend class Query;
    void attachQuery(Query* q);
    void detachQuery(Query* q);
    void closeCursors();
    void connectionClosing();

    Connection* conn_;
    TransactionOptions options_;
    Firebird::ITransaction* tra_ = nullptr;
    struct Tracker;
    std::unique_ptr<Tracker> tracker_;
};

} // namespace db
