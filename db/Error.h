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
}

class Error : public std::exception {
public:
    Error(QString message, std::vector<int> codes = {});

    // The first Firebird status code, or 0 for errors raised by this layer itself.
    int code() const { return codes_.empty() ? 0 : codes_.front(); }
    const std::vector<int>& codes() const { return codes_; }
    bool hasCode(int code) const;
    QString message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

    bool isUniqueViolation() const { return hasCode(codes::kUniqueKey) || hasCode(codes::kUniqueIndex); }
    bool isValidation() const { return hasCode(codes::kValidation); }
    bool isForeignKey() const { return hasCode(codes::kForeignKey); }
    bool isLockConflict() const
    {
        return hasCode(codes::kLockConflict) || hasCode(codes::kDeadlock) || hasCode(codes::kUpdateConflict);
    }
    bool isPsqlException() const { return hasCode(codes::kException); }

private:
    QString message_;
    std::vector<int> codes_;
    std::string what_;
};

} // namespace db
