#pragma once
// One exception type for every database failure, carrying the Firebird status codes.
#include <QString>
#include <exception>
#include <string>
#include <vector>

namespace db {

namespace codes {
constexpr int kUniqueKey = 335544665;      // duplicate value in a primary or unique key
constexpr int kUniqueIndex = 335544349;    // duplicate value in a unique index
constexpr int kValidation = 335544347;     // validation error (NOT NULL, CHECK, domain)
constexpr int kForeignKey = 335544466;     // foreign key violation
constexpr int kDeadlock = 335544336;       // deadlock / update conflict
constexpr int kLockConflict = 335544345;   // lock conflict on no-wait transaction
constexpr int kUpdateConflict = 335544451; // update conflicts with concurrent update
constexpr int kException = 335544517;      // exception raised by PSQL
// The server or the network went away.
constexpr int kNetworkError = 335544721;   // network error (with a detail code below)
constexpr int kNetConnect = 335544722;     // cannot establish a connection
constexpr int kNetLookup = 335544723;      // host name not found
constexpr int kNetRead = 335544726;        // error reading from the connection
constexpr int kNetWrite = 335544727;       // error writing to the connection
constexpr int kConnLost = 335544648;       // connection lost to pipe server
constexpr int kLostDbConnection = 335544741; // connection lost to database
constexpr int kShutdown = 335544528;       // database shut down
constexpr int kAttShutdown = 335544856;    // connection shut down
}

class Error : public std::exception {
public:
    // A lost or refused connection is worded in Spanish by its codes; the engine's own text then
    // stays in detail().
    Error(QString message, std::vector<int> codes = {});

    // The first Firebird status code, or 0 for errors raised by this layer itself.
    int code() const { return codes_.empty() ? 0 : codes_.front(); }
    const std::vector<int>& codes() const { return codes_; }
    bool hasCode(int code) const;
    QString message() const { return message_; }
    QString detail() const { return detail_; }
    const char* what() const noexcept override { return what_.c_str(); }

    bool isUniqueViolation() const { return hasCode(codes::kUniqueKey) || hasCode(codes::kUniqueIndex); }
    bool isValidation() const { return hasCode(codes::kValidation); }
    bool isForeignKey() const { return hasCode(codes::kForeignKey); }
    bool isLockConflict() const
    {
        return hasCode(codes::kLockConflict) || hasCode(codes::kDeadlock) || hasCode(codes::kUpdateConflict);
    }
    bool isPsqlException() const { return hasCode(codes::kException); }
    // The connection to the server was lost while in use.
    bool isConnectionLost() const;
    // The server could not be reached when connecting.
    bool isConnectionRefused() const;

private:
    QString message_;
    QString detail_;
    std::vector<int> codes_;
    std::string what_;
};

} // namespace db
